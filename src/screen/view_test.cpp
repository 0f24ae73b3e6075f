#include "screen/messages.h"
#include "screen/model.h"
#include "screen_test_support.h"
#include "test_helpers.h"

namespace drovix {
namespace {

using namespace screen_testing;
using drovix::testing::repeat;
using tui::ColorDepth;

using ViewTest = ScreenFixture;

std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

TEST_F(ViewTest, PathEntryAtStart) {
  const model m = initialModel("key", "", ColorDepth::None);
  EXPECT_EQ(m.View(ColorDepth::None), std::string(kStatusKeyDetected) + "\n" + spaces(57) + "\n" +
                                           "> Press Enter to enter file path..." + spaces(15) + "\n\n" +
                                           "(Press Enter to upload, or Ctrl+C to exit)");
  EXPECT_EQ(m.View(ColorDepth::TrueColor),
            "\x1b[38;2;139;233;253m" + std::string(kStatusKeyDetected) + "\x1b[0m\n" + spaces(57) + "\n" +
                m.textInput.view(ColorDepth::TrueColor) + "\n\n(Press Enter to upload, or Ctrl+C to exit)");
  EXPECT_EQ(m.textInput.view(ColorDepth::TrueColor).find("> \x1b[7mP\x1b[0m"), 0u);
}

TEST_F(ViewTest, UploadShowsStatusBarAndCancelHint) {
  model m = initialModel("key", "good.apk", ColorDepth::None);
  EXPECT_EQ(m.View(ColorDepth::None), std::string(kStatusStarting) + "\n" + spaces(18) + "\n" + repeat("░", 40) +
                                           "\n\n(Ctrl+C to cancel)");
  model colored = initialModel("key", "good.apk", ColorDepth::TrueColor);
  EXPECT_EQ(colored.View(ColorDepth::TrueColor),
            "\x1b[38;2;139;233;253mStarting upload...\x1b[0m\n" + spaces(18) + "\n" +
                repeat("\x1b[38;2;96;96;96m░\x1b[0m", 40) + "\n\n(Ctrl+C to cancel)");
}

TEST_F(ViewTest, ErrorPanelHasALineForEachErrorLine) {
  model m = initialModel("key", "", ColorDepth::None);
  m.awaitFile = true;
  m.status = kStatusUploadFailed;
  m.uploadErr = Error("failed to get signed URL (500): first\nsecond line is longer\nthird");
  const std::string frame = m.View(ColorDepth::None);
  // The first error line is the widest: the panel is as wide as it plus 4.
  const int w = 2 + 37 + 2;
  EXPECT_EQ(frame, spaces(w) + "\n" + spaces(w) + "\n" + "  ❌ Upload Failed:" + spaces(w - 19) + "\n" +
                       "  failed to get signed URL (500): first  \n" + "  second line is longer" + spaces(w - 23) +
                       "\n" + "  third" + spaces(w - 7) + "\n" + spaces(w) + "\n" + spaces(w) + "\n\n" +
                       "> Press Enter to enter file path..." + spaces(15) + "\n\n" +
                       "Press Ctrl+C to exit or try a different file.");
}

TEST_F(ViewTest, ErrorPanelIsRedWithBoldWhiteText) {
  model m = initialModel("key", "notes.zip", ColorDepth::TrueColor);
  m.Init();
  const std::string frame = m.View(ColorDepth::TrueColor);
  const std::string red = "\x1b[48;2;255;85;85m";
  const std::string text = "\x1b[1;38;2;255;255;255;48;2;255;85;85m";
  EXPECT_NE(frame.find(red + "  \x1b[0m" + text + "❌ Validation Failed:\x1b[0m"), std::string::npos) << frame;
  EXPECT_NE(frame.find(text + "invalid file extension .zip: must be .apk, .aab, or .ipa\x1b[0m"), std::string::npos);
}

TEST_F(ViewTest, SuccessWithAndWithoutShareUrl) {
  model m = initialModel("key", "good.apk", ColorDepth::None);
  m.Update(uploadMsg{std::nullopt, "https://share/x y"});
  const std::string panel = spaces(23) + "\n" + spaces(23) + "\n" + "  🎉 Upload Complete!  \n" + spaces(23) + "\n" +
                            spaces(23);
  EXPECT_EQ(m.View(ColorDepth::None), panel + "\n\nShareable URL: https://share/x y\n\n(Press Ctrl+C to exit)");
  EXPECT_NE(m.View(ColorDepth::TrueColor).find("Shareable URL: \x1b[4;38;2;80;250;123mhttps://share/x y\x1b[0m"),
            std::string::npos);
  EXPECT_NE(m.View(ColorDepth::TrueColor).find("  \x1b[1;38;2;80;250;123m🎉 Upload Complete!\x1b[0m  "),
            std::string::npos);

  model empty = initialModel("key", "good.apk", ColorDepth::None);
  empty.Update(uploadMsg{std::nullopt, ""});
  EXPECT_EQ(empty.View(ColorDepth::None), panel + "\n\n(Press Ctrl+C to exit)");
}

TEST_F(ViewTest, ServiceTextIsShownNeverObeyed) {
  model m = initialModel("key", "good.apk", ColorDepth::None);
  m.Update(uploadMsg{Error("release API failed (500): \x1b]0;owned\a\x1b[2Jgone\r\nnext"), ""});
  const std::string frame = m.View(ColorDepth::None);
  EXPECT_EQ(frame.find('\x1b'), std::string::npos) << frame;
  EXPECT_EQ(frame.find('\a'), std::string::npos);
  EXPECT_NE(frame.find("  release API failed (500): \\x1b]0;owned\\x07\\x1b[2Jgone"), std::string::npos) << frame;
  EXPECT_NE(frame.find("  next "), std::string::npos) << "line breaks still make panel lines";

  model done = initialModel("key", "good.apk", ColorDepth::None);
  done.Update(uploadMsg{std::nullopt, "https://x/\x1b[31mred\nhttps://evil.example/\xe2\x80\xaeklh"});
  EXPECT_NE(done.View(ColorDepth::None).find("Shareable URL: https://x/\\x1b[31mred\\nhttps://evil.example/\\u202eklh\n"),
            std::string::npos)
      << "the share URL stays on one line";
}

}  // namespace
}  // namespace drovix
