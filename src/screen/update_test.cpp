#include <thread>

#include "command_testing.h"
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

/// What the screen starts: nothing, the field's blink timer after an edit,
/// the upload of a path that passed its check with the wait for its
/// progress, or the end.
const CmdKinds kNoCmd{};
const CmdKinds kBlink{CmdKind::kBlinkTimer};
const CmdKinds kUploadStarted{CmdKind::kUpload, CmdKind::kWaitForProgress};
const CmdKinds kQuits{CmdKind::kQuit};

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
  CmdKinds cmds;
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
    EXPECT_EQ(kindsOf(cmd), s.cmds);
  }
}

TEST_F(UpdateTest, TypingRejectedAndAcceptedPathsThenRetryingAfterAFailedUpload) {
  UploadScreen screen = makeUploadScreen("key", "", {ColorDepth::kNone, ColorDepth::kNone});
  (void)screen.init();
  const std::string apkWithSpace = "invalid file extension .apk : must be .apk, .aab, or .ipa";
  const std::string serverDown = "upload to signed URL failed (500): down";
  const std::vector<Step> steps = {
      {KeyMsg::special(kEnter), kPromptUp, kFailed, kStatusValidationFailed, kExtensionError, "", kNoCmd},
      {KeyMsg::typed("good.apk "), kPromptUp, kFailed, kStatusValidationFailed, kExtensionError, "good.apk ", kBlink},
      {KeyMsg::special(kEnter), kPromptUp, kFailed, kStatusValidationFailed, apkWithSpace, "", kNoCmd},
      {KeyMsg::typed("good.apk"), kPromptUp, kFailed, kStatusValidationFailed, apkWithSpace, "good.apk", kBlink},
      {KeyMsg::special(kEnter), kNoPrompt, kRunning, kFileValid, "", "good.apk", kUploadStarted},
      {KeyMsg::special(kEnter), kPromptUp, kRunning, kStatusEnterPath, "", "", kNoCmd},
      {KeyMsg::special(kEnter), kPromptUp, kRunning, kStatusEnterPath, "", "", kNoCmd},
      {KeyMsg::typed("x"), kPromptUp, kRunning, kStatusEnterPath, "", "x", kBlink},
      {UploadFinished{Error(serverDown)}, kPromptUp, kFailed, kStatusUploadFailed, serverDown, "x", kNoCmd},
      {KeyMsg::special(kEnter), kPromptUp, kFailed, kStatusValidationFailed, kExtensionError, "", kNoCmd},
  };
  play(screen, steps);
  EXPECT_EQ(screen.filePath, "x");
}

TEST_F(UpdateTest, FailedUploadNeedsAnEnterForThePromptThenOneToCheck) {
  UploadScreen screen = makeUploadScreen("key", "good.apk", {ColorDepth::kNone, ColorDepth::kNone});
  (void)screen.init();
  const std::string badGateway = "release API failed (502): bad gateway";
  const std::vector<Step> steps = {
      {UploadFinished{Error(badGateway)}, kNoPrompt, kFailed, kStatusUploadFailed, badGateway, "", kNoCmd},
      {KeyMsg::special(kEnter), kPromptUp, kNone, kStatusEnterPath, badGateway, "", kNoCmd},
      {KeyMsg::pasted("good.apk"), kPromptUp, kNone, kStatusEnterPath, badGateway, "good.apk", kBlink},
      {KeyMsg::special(kEnter, kAlt), kNoPrompt, kRunning, kFileValid, "", "good.apk", kUploadStarted},
      {UploadFinished{std::string("https://share/x")}, kNoPrompt, kDone, kStatusComplete, "", "good.apk", kQuits},
  };
  play(screen, steps);
  EXPECT_EQ(screen.shareUrl, "https://share/x");
  EXPECT_TRUE(screen.uploadComplete());
}

TEST_F(UpdateTest, StartUpCheckFailureLeadsToThePromptOnEnter) {
  UploadScreen screen = makeUploadScreen("key", "notes.zip", {ColorDepth::kNone, ColorDepth::kNone});
  (void)screen.init();
  const std::string zip = "invalid file extension .zip: must be .apk, .aab, or .ipa";
  const std::vector<Step> steps = {
      {KeyMsg::special(kEnter), kPromptUp, kNone, kStatusEnterPath, zip, "", kNoCmd},
      {KeyMsg::special(kEnter), kPromptUp, kFailed, kStatusValidationFailed, kExtensionError, "", kNoCmd},
  };
  play(screen, steps);
}

TEST_F(UpdateTest, UploadEndingBehindThePromptKeepsEnterCheckingTheField) {
  UploadScreen screen = makeUploadScreen("key", "good.apk", {ColorDepth::kNone, ColorDepth::kNone});
  (void)screen.init();
  const std::vector<Step> steps = {
      {KeyMsg::special(kEnter), kPromptUp, kRunning, kStatusEnterPath, "", "", kNoCmd},
      {UploadFinished{std::string("u")}, kPromptUp, kDone, kStatusComplete, "", "", kQuits},
      {KeyMsg::special(kEnter), kPromptUp, kFailed, kStatusValidationFailed, kExtensionError, "", kNoCmd},
  };
  play(screen, steps);
}

TEST_F(UpdateTest, QuitKeysQuitInEveryStateAndChangeNothing) {
  struct State {
    const char* name;
    UploadScreen screen;
  };
  std::vector<State> states;
  states.push_back({"the first screen", makeUploadScreen("key", "", {ColorDepth::kNone, ColorDepth::kNone})});
  states.push_back({"an upload", makeUploadScreen("key", "good.apk", {ColorDepth::kNone, ColorDepth::kNone})});
  states.push_back(
      {"the prompt over an upload", makeUploadScreen("key", "good.apk", {ColorDepth::kNone, ColorDepth::kNone})});
  (void)states.back().screen.update(KeyMsg::special(kEnter));
  states.push_back({"a failed check", makeUploadScreen("key", "notes.zip", {ColorDepth::kNone, ColorDepth::kNone})});
  (void)states.back().screen.init();
  states.push_back({"a done upload", makeUploadScreen("key", "good.apk", {ColorDepth::kNone, ColorDepth::kNone})});
  (void)states.back().screen.update(UploadFinished{std::string("u")});

  for (const KeyMsg& quitKey :
       {KeyMsg::special(kCtrlC), KeyMsg::special(kEsc), KeyMsg::special(kEsc, kAlt), KeyMsg::special(kCtrlC, kAlt)}) {
    for (auto [name, screen] : states) {
      SCOPED_TRACE(quitKey.name() + " in " + name);
      const std::string before = screen.view(ColorDepth::kNone);
      const bool promptUp = screen.promptUp;
      const UploadState upload = screen.upload;
      EXPECT_EQ(kindsOf(screen.update(quitKey)), kQuits);
      EXPECT_EQ(screen.promptUp, promptUp);
      EXPECT_EQ(screen.upload, upload);
      EXPECT_EQ(screen.view(ColorDepth::kNone), before);
    }
  }
}

TEST_F(UpdateTest, OtherKeysAndMessagesNeverActAsEnterOrQuit) {
  UploadScreen screen = makeUploadScreen("key", "", {ColorDepth::kNone, ColorDepth::kNone});
  (void)screen.init();
  const struct {
    const char* name;
    tui::Msg msg;
    CmdKinds cmds;
  } cases[] = {
      {"ctrl+j", KeyMsg::special(kCtrlJ), kNoCmd},
      {"a paste with line breaks", KeyMsg::pasted("a\nb\r\n.apk\t"), kBlink},
      {"q", KeyMsg::typed("q"), kBlink},
      {"a window size", tui::WindowSizeMsg{80, 24}, kNoCmd},
      {"a small window size", tui::WindowSizeMsg{20, 5}, kNoCmd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kindsOf(screen.update(c.msg)), c.cmds);
    EXPECT_FALSE(screen.promptUp);
    EXPECT_EQ(screen.upload, kNone);
  }
  EXPECT_EQ(screen.field.value(), "a b  .apk q");
}

TEST_F(UpdateTest, ProgressSetsTheBarTargetAndWaitsAgainWhateverTheState) {
  UploadScreen screen = makeUploadScreen("key", "good.apk", {ColorDepth::kNone, ColorDepth::kNone});
  auto channel = std::make_shared<ProgressChannel>();
  EXPECT_EQ(kindsOf(screen.update(UploadProgress{0.5, channel})),
            (CmdKinds{CmdKind::kFrame, CmdKind::kWaitForProgress}));
  EXPECT_EQ(screen.bar.target(), 0.5);
  EXPECT_EQ(screen.bar.shown(), 0.0);  // the spring moves it frame by frame

  (void)screen.update(UploadFinished{std::string("u")});
  // The bar's animation runs already: its next frame is on the way.
  EXPECT_EQ(kindsOf(screen.update(UploadProgress{1.0, channel})), CmdKinds{CmdKind::kWaitForProgress});
  EXPECT_EQ(screen.bar.target(), 1.0);
  EXPECT_EQ(screen.upload, kDone);
}

TEST_F(UpdateTest, FrameMessagesMoveTheShownFractionTowardsTheLatestValue) {
  UploadScreen screen = makeUploadScreen("key", "good.apk", {ColorDepth::kNone, ColorDepth::kNone});
  auto channel = std::make_shared<ProgressChannel>();
  const tui::Cmd frame = screen.bar.setFraction(1.0);
  auto first = std::any_cast<tui::FrameMsg>(tui::testing::fireTimer(frame));
  first.at = {};
  const tui::Cmd next = screen.update(first);
  EXPECT_NEAR(screen.bar.shown(), 0.0369, 0.0005);
  ASSERT_TRUE(next);

  (void)screen.update(UploadProgress{0.5, channel});  // a new target for the same animation
  auto second = std::any_cast<tui::FrameMsg>(tui::testing::fireTimer(next));
  second.at = first.at + tui::kFrameInterval;
  const double shown = screen.bar.shown();
  EXPECT_TRUE(screen.update(second));
  EXPECT_GT(screen.bar.shown(), shown);
  EXPECT_EQ(screen.bar.target(), 0.5);
}

TEST_F(UpdateTest, WaitingCommandTakesOneValueOrEndsAtTheClose) {
  auto channel = std::make_shared<ProgressChannel>();
  std::thread sender([&] {
    channel->send(0.25);
    channel->close();
  });
  const tui::Msg got = tui::testing::runTask(waitForProgress(channel));
  const auto* progress = std::any_cast<UploadProgress>(&got);
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->fraction, 0.25);
  EXPECT_EQ(progress->channel, channel);
  EXPECT_FALSE(tui::testing::runTask(waitForMoreProgress(*progress)).has_value());
  sender.join();
}

TEST_F(UpdateTest, UploadOfAMissingFileDeliversItsErrorAndClosesTheChannel) {
  auto channel = std::make_shared<ProgressChannel>();
  const tui::Msg got = tui::testing::runTask(uploadCommand("key", "missing.apk", {}, channel));
  const auto* finished = std::any_cast<UploadFinished>(&got);
  ASSERT_TRUE(finished);
  ASSERT_FALSE(finished->shareUrl.ok());
  EXPECT_EQ(finished->shareUrl.error().message(), "open missing.apk: no such file or directory");
  EXPECT_EQ(channel->receive(), std::nullopt);
}

}  // namespace
}  // namespace drovix
