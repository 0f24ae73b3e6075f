#include "screen/messages.h"
#include "screen/upload_screen.h"
#include "screen_test_support.h"
#include "test_helpers.h"

namespace drovix {
namespace {

using namespace screen_testing;
using drovix::test_support::repeat;
using tui::ColorDepth;

using ViewTest = ScreenFixture;

std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

TEST_F(ViewTest, PathEntryAtStart) {
  const UploadScreen m = makeUploadScreen("key", "", {ColorDepth::kNone, ColorDepth::kNone});
  EXPECT_EQ(m.view(ColorDepth::kNone), std::string(kStatusKeyDetected) + "\n" + spaces(57) + "\n" +
                                           "> Press Enter to enter file path..." + spaces(15) + "\n\n" +
                                           "(Press Enter to upload, or Ctrl+C to exit)");
  EXPECT_EQ(m.view(ColorDepth::kTrueColor), "\x1b[38;2;139;233;253m" + std::string(kStatusKeyDetected) + "\x1b[0m\n" +
                                                spaces(57) + "\n" + m.field.view(ColorDepth::kTrueColor) +
                                                "\n\n(Press Enter to upload, or Ctrl+C to exit)");
  EXPECT_EQ(m.field.view(ColorDepth::kTrueColor).find("> \x1b[7mP\x1b[0m"), 0u);
}

TEST_F(ViewTest, UploadShowsStatusBarAndCancelHint) {
  UploadScreen m = makeUploadScreen("key", "good.apk", {ColorDepth::kNone, ColorDepth::kNone});
  EXPECT_EQ(m.view(ColorDepth::kNone),
            std::string(kStatusStarting) + "\n" + spaces(18) + "\n" + repeat("░", 40) + "\n\n(Ctrl+C to cancel)");
  UploadScreen colored = makeUploadScreen("key", "good.apk", {ColorDepth::kNone, ColorDepth::kTrueColor});
  EXPECT_EQ(colored.view(ColorDepth::kTrueColor), "\x1b[38;2;139;233;253mStarting upload...\x1b[0m\n" + spaces(18) +
                                                      "\n" + repeat("\x1b[38;2;96;96;96m░\x1b[0m", 40) +
                                                      "\n\n(Ctrl+C to cancel)");
}

TEST_F(ViewTest, ErrorPanelHasALineForEachErrorLine) {
  UploadScreen m = makeUploadScreen("key", "", {ColorDepth::kNone, ColorDepth::kNone});
  m.promptUp = true;
  m.upload = UploadState::kFailed;
  m.failure =
      Failure{FailedStep::kUpload, Error("failed to get signed URL (500): first\nsecond line is longer\nthird")};
  const std::string frame = m.view(ColorDepth::kNone);
  // The first error line is the widest: the panel is as wide as it plus 4.
  const int w = 2 + 37 + 2;
  EXPECT_EQ(frame, spaces(w) + "\n" + spaces(w) + "\n" + "  ❌ Upload Failed:" + spaces(w - 19) + "\n" +
                       "  failed to get signed URL (500): first  \n" + "  second line is longer" + spaces(w - 23) +
                       "\n" + "  third" + spaces(w - 7) + "\n" + spaces(w) + "\n" + spaces(w) + "\n\n" +
                       "> Press Enter to enter file path..." + spaces(15) + "\n\n" +
                       "Press Ctrl+C to exit or try a different file.");
}

TEST_F(ViewTest, ErrorPanelIsRedWithBoldWhiteText) {
  UploadScreen m = makeUploadScreen("key", "notes.zip", {ColorDepth::kNone, ColorDepth::kTrueColor});
  (void)m.init();
  const std::string frame = m.view(ColorDepth::kTrueColor);
  const std::string red = "\x1b[48;2;255;85;85m";
  const std::string text = "\x1b[1;38;2;255;255;255;48;2;255;85;85m";
  EXPECT_NE(frame.find(red + "  \x1b[0m" + text + "❌ Validation Failed:\x1b[0m"), std::string::npos) << frame;
  EXPECT_NE(frame.find(text + "invalid file extension .zip: must be .apk, .aab, or .ipa\x1b[0m"), std::string::npos);
}

TEST_F(ViewTest, PromptBroughtUpOverAFailureAddsItsColonToThePromptsOwn) {
  UploadScreen m = makeUploadScreen("key", "notes.zip", {ColorDepth::kNone, ColorDepth::kNone});
  (void)m.init();
  (void)m.update(tui::KeyMsg::special(tui::KeyKind::kEnter));
  const std::string message = "invalid file extension .zip: must be .apk, .aab, or .ipa";
  const int w = 2 + 56 + 2;
  EXPECT_EQ(m.view(ColorDepth::kNone),
            spaces(w) + "\n" + spaces(w) + "\n" + "  Please enter your file path::" + spaces(w - 31) + "\n" + "  " +
                message + "  \n" + spaces(w) + "\n" + spaces(w) + "\n\n" + "> Enter full path to file..." + spaces(22) +
                "\n\n" + "Press Ctrl+C to exit or try a different file.");
}

TEST_F(ViewTest, SuccessWithAndWithoutShareUrl) {
  UploadScreen m = makeUploadScreen("key", "good.apk", {ColorDepth::kNone, ColorDepth::kNone});
  (void)m.update(UploadFinished{std::string("https://share/x y")});
  const std::string panel =
      spaces(23) + "\n" + spaces(23) + "\n" + "  🎉 Upload Complete!  \n" + spaces(23) + "\n" + spaces(23);
  EXPECT_EQ(m.view(ColorDepth::kNone), panel + "\n\nShareable URL: https://share/x y\n\n(Press Ctrl+C to exit)");
  EXPECT_NE(m.view(ColorDepth::kTrueColor).find("Shareable URL: \x1b[4;38;2;80;250;123mhttps://share/x y\x1b[0m"),
            std::string::npos);
  EXPECT_NE(m.view(ColorDepth::kTrueColor).find("  \x1b[1;38;2;80;250;123m🎉 Upload Complete!\x1b[0m  "),
            std::string::npos);

  UploadScreen empty = makeUploadScreen("key", "good.apk", {ColorDepth::kNone, ColorDepth::kNone});
  (void)empty.update(UploadFinished{std::string("")});
  EXPECT_EQ(empty.view(ColorDepth::kNone), panel + "\n\n(Press Ctrl+C to exit)");
}

TEST_F(ViewTest, ServiceTextIsShownNeverObeyed) {
  UploadScreen m = makeUploadScreen("key", "good.apk", {ColorDepth::kNone, ColorDepth::kNone});
  (void)m.update(UploadFinished{Error("release API failed (500): \x1b]0;owned\a\x1b[2Jgone\r\nnext")});
  const std::string frame = m.view(ColorDepth::kNone);
  EXPECT_EQ(frame.find('\x1b'), std::string::npos) << frame;
  EXPECT_EQ(frame.find('\a'), std::string::npos);
  EXPECT_NE(frame.find("  release API failed (500): \\x1b]0;owned\\x07\\x1b[2Jgone"), std::string::npos) << frame;
  EXPECT_NE(frame.find("  next "), std::string::npos) << "line breaks still make panel lines";

  UploadScreen done = makeUploadScreen("key", "good.apk", {ColorDepth::kNone, ColorDepth::kNone});
  (void)done.update(UploadFinished{std::string("https://x/\x1b[31mred\nhttps://evil.example/\xe2\x80\xaeklh")});
  EXPECT_NE(
      done.view(ColorDepth::kNone).find("Shareable URL: https://x/\\x1b[31mred\\nhttps://evil.example/\\u202eklh\n"),
      std::string::npos)
      << "the share URL stays on one line";
}

TEST_F(ViewTest, ATypedPathIsShownNeverObeyed) {
  UploadScreen m = makeUploadScreen("key", "", {ColorDepth::kNone, ColorDepth::kNone});
  m.upload = UploadState::kRunning;
  m.pathTyped = true;
  m.filePath = "builds/\xe2\x80\xaekpa.apk\x1b[2J";  // U+202E turns "apk" round
  const std::string frame = m.view(ColorDepth::kNone);
  EXPECT_EQ(frame.find('\x1b'), std::string::npos) << frame;
  EXPECT_NE(frame.find("✅ File valid: builds/\\u202ekpa.apk\\x1b[2J. Starting upload..."), std::string::npos) << frame;
}

}  // namespace
}  // namespace drovix
