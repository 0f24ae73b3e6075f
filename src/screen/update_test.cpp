#include <thread>

#include "screen/commands.h"
#include "screen/upload_screen.h"
#include "screen_test_support.h"

namespace drovix {
namespace {

using namespace screen_testing;
using tui::ColorDepth;
using tui::kAlt;
using tui::KeyMsg;
using enum tui::KeyKind;
using enum UploadState;

constexpr bool kPromptUp = true;
constexpr bool kNoPrompt = false;

const std::string kExtensionError = "invalid file extension : must be .apk, .aab, or .ipa";
const std::string kFileValid = "✅ File valid: good.apk. Starting upload...";

using UpdateTest = ScreenFixture;

/// One message and what the screen must look like after it.
struct Step {
  tui::Msg msg;
  bool promptUp;
  UploadState upload;
  std::string status;
  std::string failure;  // empty: none
  std::string field;
  CmdKind cmd;
};

void play(UploadScreen& screen, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const Step& s = steps[i];
    const tui::Cmd cmd = screen.update(s.msg);
    EXPECT_EQ(screen.promptUp, s.promptUp);
    EXPECT_EQ(screen.upload, s.upload);
    EXPECT_EQ(screen.statusText(), s.status);
    EXPECT_EQ(screen.failure ? screen.failure->error.message() : "", s.failure);
    EXPECT_EQ(screen.field.value(), s.field);
    EXPECT_EQ(kindOf(cmd, s.cmd == CmdKind::kBatch2 || s.cmd == CmdKind::kQuit), s.cmd);
  }
}

TEST_F(UpdateTest, TypingRejectedAndAcceptedPathsThenRetryingAfterAFailedUpload) {
  UploadScreen screen = makeUploadScreen("key", "", ColorDepth::kNone);
  (void)screen.init();
  const std::string apkWithSpace = "invalid file extension .apk : must be .apk, .aab, or .ipa";
  const std::string serverDown = "upload to signed URL failed (500): down";
  play(screen, {
      {KeyMsg::special(kEnter), kPromptUp, kFailed, kStatusValidationFailed, kExtensionError, "", CmdKind::kNone},
      {KeyMsg::typed("good.apk "), kPromptUp, kFailed, kStatusValidationFailed, kExtensionError, "good.apk ",
       CmdKind::kOther},
      {KeyMsg::special(kEnter), kPromptUp, kFailed, kStatusValidationFailed, apkWithSpace, "", CmdKind::kNone},
      {KeyMsg::typed("good.apk"), kPromptUp, kFailed, kStatusValidationFailed, apkWithSpace, "good.apk",
       CmdKind::kOther},
      {KeyMsg::special(kEnter), kNoPrompt, kRunning, kFileValid, "", "good.apk", CmdKind::kBatch2},
      {KeyMsg::special(kEnter), kPromptUp, kRunning, kStatusEnterPath, "", "", CmdKind::kNone},
      {KeyMsg::special(kEnter), kPromptUp, kRunning, kStatusEnterPath, "", "", CmdKind::kNone},
      {KeyMsg::typed("x"), kPromptUp, kRunning, kStatusEnterPath, "", "x", CmdKind::kOther},
      {UploadFinished{Error(serverDown)}, kPromptUp, kFailed, kStatusUploadFailed, serverDown, "x", CmdKind::kNone},
      {KeyMsg::special(kEnter), kPromptUp, kFailed, kStatusValidationFailed, kExtensionError, "", CmdKind::kNone},
  });
  EXPECT_EQ(screen.filePath, "x");
}

TEST_F(UpdateTest, FailedUploadNeedsAnEnterForThePromptThenOneToCheck) {
  UploadScreen screen = makeUploadScreen("key", "good.apk", ColorDepth::kNone);
  (void)screen.init();
  const std::string badGateway = "release API failed (502): bad gateway";
  play(screen, {
      {UploadFinished{Error(badGateway)}, kNoPrompt, kFailed, kStatusUploadFailed, badGateway, "", CmdKind::kNone},
      {KeyMsg::special(kEnter), kPromptUp, kNone, kStatusEnterPath, badGateway, "", CmdKind::kNone},
      {KeyMsg::pasted("good.apk"), kPromptUp, kNone, kStatusEnterPath, badGateway, "good.apk", CmdKind::kOther},
      {KeyMsg::special(kEnter, kAlt), kNoPrompt, kRunning, kFileValid, "", "good.apk", CmdKind::kBatch2},
      {UploadFinished{std::string("https://share/x")}, kNoPrompt, kDone, kStatusComplete, "", "good.apk",
       CmdKind::kQuit},
  });
  EXPECT_EQ(screen.shareUrl, "https://share/x");
  EXPECT_TRUE(screen.uploadComplete());
}

TEST_F(UpdateTest, StartUpCheckFailureLeadsToThePromptOnEnter) {
  UploadScreen screen = makeUploadScreen("key", "notes.zip", ColorDepth::kNone);
  (void)screen.init();
  const std::string zip = "invalid file extension .zip: must be .apk, .aab, or .ipa";
  play(screen, {
      {KeyMsg::special(kEnter), kPromptUp, kNone, kStatusEnterPath, zip, "", CmdKind::kNone},
      {KeyMsg::special(kEnter), kPromptUp, kFailed, kStatusValidationFailed, kExtensionError, "", CmdKind::kNone},
  });
}

TEST_F(UpdateTest, UploadEndingBehindThePromptKeepsEnterCheckingTheField) {
  UploadScreen screen = makeUploadScreen("key", "good.apk", ColorDepth::kNone);
  (void)screen.init();
  play(screen, {
      {KeyMsg::special(kEnter), kPromptUp, kRunning, kStatusEnterPath, "", "", CmdKind::kNone},
      {UploadFinished{std::string("u")}, kPromptUp, kDone, kStatusComplete, "", "", CmdKind::kQuit},
      {KeyMsg::special(kEnter), kPromptUp, kFailed, kStatusValidationFailed, kExtensionError, "", CmdKind::kNone},
  });
}

TEST_F(UpdateTest, QuitKeysQuitInEveryStateAndChangeNothing) {
  struct State {
    const char* name;
    UploadScreen screen;
  };
  std::vector<State> states;
  states.push_back({"the first screen", makeUploadScreen("key", "", ColorDepth::kNone)});
  states.push_back({"an upload", makeUploadScreen("key", "good.apk", ColorDepth::kNone)});
  states.push_back({"the prompt over an upload", makeUploadScreen("key", "good.apk", ColorDepth::kNone)});
  (void)states.back().screen.update(KeyMsg::special(kEnter));
  states.push_back({"a failed check", makeUploadScreen("key", "notes.zip", ColorDepth::kNone)});
  (void)states.back().screen.init();
  states.push_back({"a done upload", makeUploadScreen("key", "good.apk", ColorDepth::kNone)});
  (void)states.back().screen.update(UploadFinished{std::string("u")});

  for (const KeyMsg& quitKey : {KeyMsg::special(kCtrlC), KeyMsg::special(kEsc), KeyMsg::special(kEsc, kAlt),
                                KeyMsg::special(kCtrlC, kAlt)}) {
    for (auto [name, screen] : states) {
      SCOPED_TRACE(quitKey.name() + " in " + name);
      const std::string before = screen.view(ColorDepth::kNone);
      const bool promptUp = screen.promptUp;
      const UploadState upload = screen.upload;
      EXPECT_EQ(kindOf(screen.update(quitKey), true), CmdKind::kQuit);
      EXPECT_EQ(screen.promptUp, promptUp);
      EXPECT_EQ(screen.upload, upload);
      EXPECT_EQ(screen.view(ColorDepth::kNone), before);
    }
  }
}

TEST_F(UpdateTest, OtherKeysAndMessagesNeverActAsEnterOrQuit) {
  UploadScreen screen = makeUploadScreen("key", "", ColorDepth::kNone);
  (void)screen.init();
  const struct {
    const char* name;
    tui::Msg msg;
  } cases[] = {
      {"ctrl+j", KeyMsg::special(kCtrlJ)},
      {"a paste with line breaks", KeyMsg::pasted("a\nb\r\n.apk\t")},
      {"q", KeyMsg::typed("q")},
      {"a window size", tui::WindowSizeMsg{80, 24}},
      {"a small window size", tui::WindowSizeMsg{20, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tui::Cmd cmd = screen.update(c.msg);
    EXPECT_NE(kindOf(cmd, false), CmdKind::kQuit);
    EXPECT_FALSE(screen.promptUp);
    EXPECT_EQ(screen.upload, kNone);
  }
  EXPECT_EQ(screen.field.value(), "a b  .apk q");
}

TEST_F(UpdateTest, ProgressSetsTheBarTargetAndWaitsAgainWhateverTheState) {
  UploadScreen screen = makeUploadScreen("key", "good.apk", ColorDepth::kNone);
  auto channel = std::make_shared<ProgressChannel>();
  EXPECT_EQ(kindOf(screen.update(UploadProgress{0.5, channel}), true), CmdKind::kBatch2);
  EXPECT_EQ(screen.bar.target(), 0.5);
  EXPECT_EQ(screen.bar.shown(), 0.0);  // the spring moves it frame by frame

  (void)screen.update(UploadFinished{std::string("u")});
  EXPECT_EQ(kindOf(screen.update(UploadProgress{1.0, channel}), true), CmdKind::kBatch2);
  EXPECT_EQ(screen.bar.target(), 1.0);
  EXPECT_EQ(screen.upload, kDone);
}

TEST_F(UpdateTest, FrameMessagesMoveTheShownFraction) {
  UploadScreen screen = makeUploadScreen("key", "good.apk", ColorDepth::kNone);
  tui::Cmd frame = screen.bar.setFraction(1.0);
  const tui::Msg first = frame();  // waits one frame interval
  const tui::Cmd next = screen.update(first);
  EXPECT_NEAR(screen.bar.shown(), 0.0369, 0.0005);
  EXPECT_TRUE(next);

  (void)screen.bar.setFraction(0.5);  // a new generation: frames of the old one are stale
  const double shown = screen.bar.shown();
  EXPECT_FALSE(screen.update(first));
  EXPECT_EQ(screen.bar.shown(), shown);
}

TEST_F(UpdateTest, WaitingCommandTakesOneValueOrEndsAtTheClose) {
  auto channel = std::make_shared<ProgressChannel>();
  std::thread sender([&] {
    channel->send(0.25);
    channel->close();
  });
  const tui::Msg got = waitForProgress(channel)();
  const auto* progress = std::any_cast<UploadProgress>(&got);
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->fraction, 0.25);
  EXPECT_EQ(progress->channel, channel);
  EXPECT_FALSE(waitForMoreProgress(*progress)().has_value());
  sender.join();
}

TEST_F(UpdateTest, UploadOfAMissingFileDeliversItsErrorAndClosesTheChannel) {
  auto channel = std::make_shared<ProgressChannel>();
  const tui::Msg got = uploadCommand("key", "missing.apk", channel)();
  const auto* finished = std::any_cast<UploadFinished>(&got);
  ASSERT_TRUE(finished);
  ASSERT_FALSE(finished->shareUrl.ok());
  EXPECT_EQ(finished->shareUrl.error().message(), "open missing.apk: no such file or directory");
  EXPECT_EQ(channel->receive(), std::nullopt);
}

}  // namespace
}  // namespace drovix
