#include <thread>

#include "screen/commands.h"
#include "screen/model.h"
#include "screen_test_support.h"

namespace drovix {
namespace {

using namespace screen_testing;
using tui::ColorDepth;
using tui::kAlt;
using tui::KeyMsg;
using enum tui::KeyKind;

const std::string kExtensionError = "invalid file extension : must be .apk, .aab, or .ipa";

using UpdateTest = ScreenFixture;

TEST_F(UpdateTest, StartStatesWithAndWithoutPath) {
  const model without = initialModel("key", "", ColorDepth::kNone);
  EXPECT_TRUE(without.keyValid);
  EXPECT_TRUE(without.awaitFile);
  EXPECT_FALSE(without.uploading);
  EXPECT_EQ(without.status, kStatusKeyDetected);
  EXPECT_TRUE(without.textInput.focused());
  EXPECT_TRUE(without.textInput.cursor().shown());

  const model with = initialModel("key", "./good.apk", ColorDepth::kNone);
  EXPECT_FALSE(with.awaitFile);
  EXPECT_TRUE(with.uploading);
  EXPECT_EQ(with.status, kStatusStarting);
  EXPECT_EQ(with.filePath, "./good.apk");
  EXPECT_FALSE(with.uploadErr);
  EXPECT_EQ(with.progress.shown(), 0.0);
}

TEST_F(UpdateTest, InitChecksAPathGivenAtStartOnly) {
  model idle = initialModel("key", "", ColorDepth::kNone);
  EXPECT_EQ(kindOf(idle.Init(), true), CmdKind::kBatch2);  // focus and start-blink
  EXPECT_FALSE(idle.uploadErr);

  model good = initialModel("key", "good.apk", ColorDepth::kNone);
  EXPECT_EQ(kindOf(good.Init(), true), CmdKind::kBatch3);  // focus, upload, wait
  EXPECT_EQ(good.status, kStatusStarting);
  EXPECT_TRUE(good.uploading);

  model bad = initialModel("key", "notes.zip", ColorDepth::kNone);
  EXPECT_EQ(kindOf(bad.Init()), CmdKind::kNone);
  EXPECT_EQ(bad.status, kStatusValidationFailed);
  EXPECT_FALSE(bad.uploading);
  EXPECT_FALSE(bad.awaitFile);
  ASSERT_TRUE(bad.uploadErr);
  EXPECT_EQ(bad.uploadErr->message(), "invalid file extension .zip: must be .apk, .aab, or .ipa");
}

/// One message and what the state must look like after it.
struct Step {
  tui::Msg msg;
  std::string status;
  bool awaitFile;
  bool uploading;
  std::string uploadErr;  // empty: none
  std::string field;
  CmdKind cmd;
};

void play(model& m, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    const tui::Cmd cmd = m.Update(s.msg);
    SCOPED_TRACE("step " + std::to_string(i + 1));
    EXPECT_EQ(m.status, s.status);
    EXPECT_EQ(m.awaitFile, s.awaitFile);
    EXPECT_EQ(m.uploading, s.uploading);
    EXPECT_EQ(m.uploadErr ? m.uploadErr->message() : "", s.uploadErr);
    EXPECT_EQ(m.textInput.value(), s.field);
    EXPECT_EQ(kindOf(cmd, s.cmd == CmdKind::kBatch2 || s.cmd == CmdKind::kQuit), s.cmd);
  }
}

TEST_F(UpdateTest, TypingRejectedAndAcceptedPathsThenRetryingAfterAFailedUpload) {
  model m = initialModel("key", "", ColorDepth::kNone);
  m.Init();
  const std::string valid = "✅ File valid: good.apk. Starting upload...";
  play(m, {
              {KeyMsg::special(kEnter), kStatusValidationFailed, true, false, kExtensionError, "", CmdKind::kNone},
              {KeyMsg::typed("good.apk "), kStatusValidationFailed, true, false, kExtensionError, "good.apk ", CmdKind::kOther},
              {KeyMsg::special(kEnter), kStatusValidationFailed, true, false,
               "invalid file extension .apk : must be .apk, .aab, or .ipa", "", CmdKind::kNone},
              {KeyMsg::typed("good.apk"), kStatusValidationFailed, true, false,
               "invalid file extension .apk : must be .apk, .aab, or .ipa", "good.apk", CmdKind::kOther},
              {KeyMsg::special(kEnter), valid, false, true, "", "good.apk", CmdKind::kBatch2},
              {KeyMsg::special(kEnter), kStatusEnterPath, true, true, "", "", CmdKind::kNone},
              {KeyMsg::special(kEnter), kStatusEnterPath, true, true, "", "", CmdKind::kNone},
              {KeyMsg::typed("x"), kStatusEnterPath, true, true, "", "x", CmdKind::kOther},
              {uploadMsg{Error("upload to signed URL failed (500): down"), ""}, kStatusUploadFailed, true, false,
               "upload to signed URL failed (500): down", "x", CmdKind::kNone},
              {KeyMsg::special(kEnter), kStatusValidationFailed, true, false, kExtensionError, "", CmdKind::kNone},
          });
  EXPECT_EQ(m.filePath, "x");
}

TEST_F(UpdateTest, FailedUploadNeedsAnEnterForThePromptThenOneToCheck) {
  model m = initialModel("key", "good.apk", ColorDepth::kNone);
  m.Init();
  const std::string valid = "✅ File valid: good.apk. Starting upload...";
  play(m, {
              {uploadMsg{Error("release API failed (502): bad gateway"), ""}, kStatusUploadFailed, false, false,
               "release API failed (502): bad gateway", "", CmdKind::kNone},
              {KeyMsg::special(kEnter), kStatusEnterPath, true, false, "release API failed (502): bad gateway", "", CmdKind::kNone},
              {KeyMsg::pasted("good.apk"), kStatusEnterPath, true, false, "release API failed (502): bad gateway", "good.apk",
               CmdKind::kOther},
              {KeyMsg::special(kEnter, kAlt), valid, false, true, "", "good.apk", CmdKind::kBatch2},
              {uploadMsg{std::nullopt, "https://share/x"}, kStatusComplete, false, false, "", "good.apk", CmdKind::kQuit},
          });
  EXPECT_EQ(m.shareUrl, "https://share/x");
  EXPECT_TRUE(m.uploadComplete());
}

TEST_F(UpdateTest, StartUpCheckFailureLeadsToThePromptOnEnter) {
  model m = initialModel("key", "notes.zip", ColorDepth::kNone);
  m.Init();
  const std::string err = "invalid file extension .zip: must be .apk, .aab, or .ipa";
  play(m, {
              {KeyMsg::special(kEnter), kStatusEnterPath, true, false, err, "", CmdKind::kNone},
              {KeyMsg::special(kEnter), kStatusValidationFailed, true, false, kExtensionError, "", CmdKind::kNone},
          });
}

TEST_F(UpdateTest, QuitKeysQuitInEveryStateAndChangeNothing) {
  std::vector<model> states;
  states.push_back(initialModel("key", "", ColorDepth::kNone));
  states.push_back(initialModel("key", "good.apk", ColorDepth::kNone));  // uploading
  model failed = initialModel("key", "notes.zip", ColorDepth::kNone);
  failed.Init();
  states.push_back(failed);
  model done = initialModel("key", "good.apk", ColorDepth::kNone);
  done.Update(uploadMsg{std::nullopt, "u"});
  states.push_back(done);

  for (const tui::KeyMsg& quitKey : {KeyMsg::special(kCtrlC), KeyMsg::special(kEsc), KeyMsg::special(kEsc, kAlt), KeyMsg::special(kCtrlC, kAlt)}) {
    for (model m : states) {
      const std::string before = m.View(ColorDepth::kNone);
      const std::string status = m.status;
      EXPECT_EQ(kindOf(m.Update(quitKey), true), CmdKind::kQuit) << quitKey.name();
      EXPECT_EQ(m.status, status);
      EXPECT_EQ(m.View(ColorDepth::kNone), before);
    }
  }
}

TEST_F(UpdateTest, OtherKeysAndMessagesNeverActAsEnterOrQuit) {
  model m = initialModel("key", "", ColorDepth::kNone);
  m.Init();
  for (const tui::Msg& msg : {tui::Msg(KeyMsg::special(kCtrlJ)), tui::Msg(KeyMsg::pasted("a\nb\r\n.apk\t")), tui::Msg(KeyMsg::typed("q")),
                              tui::Msg(tui::WindowSizeMsg{80, 24}), tui::Msg(tui::WindowSizeMsg{20, 5})}) {
    const tui::Cmd cmd = m.Update(msg);
    EXPECT_NE(kindOf(cmd, false), CmdKind::kQuit);
    EXPECT_EQ(m.status, kStatusKeyDetected);
    EXPECT_TRUE(m.awaitFile);
  }
  EXPECT_EQ(m.textInput.value(), "a b  .apk q");
}

TEST_F(UpdateTest, ProgressSetsTheBarTargetAndWaitsAgainWhateverTheState) {
  model m = initialModel("key", "good.apk", ColorDepth::kNone);
  auto channel = std::make_shared<ProgressChannel>();
  EXPECT_EQ(kindOf(m.Update(progressMsg{0.5, channel}), true), CmdKind::kBatch2);
  EXPECT_EQ(m.progress.target(), 0.5);
  EXPECT_EQ(m.progress.shown(), 0.0);  // the spring moves it frame by frame

  m.Update(uploadMsg{std::nullopt, "u"});
  EXPECT_EQ(kindOf(m.Update(progressMsg{1.0, channel}), true), CmdKind::kBatch2);
  EXPECT_EQ(m.progress.target(), 1.0);
  EXPECT_EQ(m.status, kStatusComplete);
}

TEST_F(UpdateTest, FrameMessagesMoveTheShownFraction) {
  model m = initialModel("key", "good.apk", ColorDepth::kNone);
  tui::Cmd frame = m.progress.setFraction(1.0);
  const tui::Msg first = frame();  // waits one frame interval
  const tui::Cmd next = m.Update(first);
  EXPECT_NEAR(m.progress.shown(), 0.0369, 0.0005);
  EXPECT_TRUE(next);

  m.progress.setFraction(0.5);  // a new generation: frames of the old one are stale
  const double shown = m.progress.shown();
  EXPECT_FALSE(m.Update(first));
  EXPECT_EQ(m.progress.shown(), shown);
}

TEST_F(UpdateTest, WaitingCommandTakesOneValueOrEndsAtTheClose) {
  auto channel = std::make_shared<ProgressChannel>();
  std::thread sender([&] {
    channel->send(0.25);
    channel->close();
  });
  const tui::Msg got = waitForProgress(channel)();
  ASSERT_TRUE(std::any_cast<progressMsg>(&got));
  EXPECT_EQ(std::any_cast<progressMsg>(got).percent, 0.25);
  EXPECT_EQ(std::any_cast<progressMsg>(got).c, channel);
  EXPECT_FALSE(waitForProgressMsgChan(std::any_cast<progressMsg>(got))().has_value());
  sender.join();
}

TEST_F(UpdateTest, UploadOfAMissingFileDeliversItsErrorAndClosesTheChannel) {
  auto channel = std::make_shared<ProgressChannel>();
  const tui::Msg got = uploadApp("key", "missing.apk", channel)();
  ASSERT_TRUE(std::any_cast<uploadMsg>(&got));
  const auto& result = std::any_cast<const uploadMsg&>(got);
  ASSERT_TRUE(result.err);
  EXPECT_EQ(result.err->message(), "open missing.apk: no such file or directory");
  EXPECT_EQ(channel->receive(), std::nullopt);
}

}  // namespace
}  // namespace drovix
