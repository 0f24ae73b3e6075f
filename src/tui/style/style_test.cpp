/*
 * Compares whole rendered blocks, escape codes included, with strings put together by hand. sp()
 * and csi() build the plain and the painted pieces, so an expected block shows where each code
 * starts and ends. The styles below are shared constants, which works because render() is const
 * and leaves them unchanged.
 */
#include "tui/style/style.h"

#include <gtest/gtest.h>

namespace tui {
namespace {

using D = ColorDepth;

// `n` must not be negative: the cast would turn it into a huge length.
std::string sp(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string csi(const std::string& params, const std::string& text) {
  return "\x1b[" + params + "m" + text + "\x1b[0m";
}

// Dereferences the parse result unchecked, so `text` must be a valid colour.
Color hex(const char* text) { return *Color::parse(text); }

const Style kError = Style().bold().foreground(hex("#FFFFFF")).background(hex("#FF5555")).padding(1, 2).margin(1, 0);
const Style kSuccess = Style().bold().foreground(hex("#50FA7B")).padding(1, 2).margin(1, 0);
// Sides are listed top, right, bottom, left, so this is one line below.
const Style kStatus = Style().foreground(hex("#8BE9FD")).margin({0, 0, 1, 0});
const Style kUrl = Style().underline().foreground(hex("#50FA7B"));

TEST(StyleRenderTest, DrawsTheErrorPanelAsASolidRectangleAtEachDepth) {
  // The tab counts as four cells: 3 + 4 + 4 = 11. With two cells of padding on each side the block
  // is 21 + 4 = 25 wide.
  const std::string text = "❌ Validation Failed:\nbad\tfile";  // 21 and 11 cells wide
  const struct {
    ColorDepth depth;
    std::string textParams;
    std::string backgroundParams;
  } cases[] = {
      {D::kTrueColor, "1;38;2;255;255;255;48;2;255;85;85", "48;2;255;85;85"},
      {D::kAnsi256, "1;38;5;231;48;5;203", "48;5;203"},
      {D::kAnsi16, "1;97;101", "101"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.backgroundParams);
    // Padding and filler carry the background alone, without the bold and foreground of the text.
    const auto red = [&](int n) { return csi(c.backgroundParams, sp(n)); };
    const std::string expected = sp(25) + "\n" +                                                        //
                                 red(25) + "\n" +                                                       //
                                 red(2) + csi(c.textParams, "❌ Validation Failed:") + red(2) + "\n" +   //
                                 red(2) + csi(c.textParams, "bad    file") + red(2) + red(10) + "\n" +  //
                                 red(25) + "\n" +                                                       //
                                 sp(25);
    EXPECT_EQ(kError.render(text, c.depth), expected) << static_cast<int>(c.depth);
  }
}

TEST(StyleRenderTest, WritesNothingButTextAndSpacesWithoutColour) {
  // The first line is 17 cells plus 4 of padding, 21 in all. After "  x" 18 are left: 2 of padding
  // and 16 of filler.
  EXPECT_EQ(kError.render("❌ Upload Failed:\nx", D::kNone),
            sp(21) + "\n" + sp(21) + "\n  ❌ Upload Failed:  \n  x" + sp(18) + "\n" + sp(21) + "\n" + sp(21));
  EXPECT_EQ(kUrl.render("https://x.y/a b", D::kNone), "https://x.y/a b");
}

TEST(StyleRenderTest, DrawsTheSuccessPanelWithPlainSpacesAround) {
  const std::string line = "  " + csi("1;38;2;80;250;123", "🎉 Upload Complete!") + "  ";
  // Without a background the padding gets no codes. The two blank lines at each end are one of
  // margin and one of padding, both 19 + 4 = 23 wide.
  EXPECT_EQ(kSuccess.render("🎉 Upload Complete!", D::kTrueColor),
            sp(23) + "\n" + sp(23) + "\n" + line + "\n" + sp(23) + "\n" + sp(23));
  EXPECT_EQ(kSuccess.render("🎉 Upload Complete!", D::kAnsi16),
            sp(23) + "\n" + sp(23) + "\n  " + csi("1;92", "🎉 Upload Complete!") + "  \n" + sp(23) + "\n" + sp(23));
}

TEST(StyleRenderTest, PutsAMarginLineAsWideAsTheStatusBelowIt) {
  const std::string status = "✅ API Key detected! Press Enter to enter your file path.";
  // The status takes 57 cells, the emoji counting as two, and the margin line matches it without
  // any colour.
  EXPECT_EQ(kStatus.render(status, D::kTrueColor), csi("38;2;139;233;253", status) + "\n" + sp(57));
  EXPECT_EQ(kStatus.render(status, D::kAnsi256), csi("38;5;117", status) + "\n" + sp(57));
  EXPECT_EQ(kStatus.render(status, D::kNone), status + "\n" + sp(57));
}

TEST(StyleRenderTest, UnderlinesSpacesInsideTheText) {
  // The text is painted in one piece, so the space inside it is underlined as well.
  EXPECT_EQ(kUrl.render("https://x.y/a b", D::kTrueColor), csi("4;38;2;80;250;123", "https://x.y/a b"));
  EXPECT_EQ(kUrl.render("https://x.y/a b", D::kAnsi256), csi("4;38;5;84", "https://x.y/a b"));
}

TEST(StyleRenderTest, ExpandsTabsJoinsCrlfAndFillsShortLines) {
  // "a    b" is 6 cells wide, so "c" gets 5 spaces; a style with nothing set writes no codes.
  EXPECT_EQ(Style{}.render("a\tb\r\nc", D::kTrueColor), "a    b\nc     ");
  // The empty middle line gets no bold code, just two plain spaces to match "yz".
  EXPECT_EQ(Style().bold().render("x\n\nyz", D::kTrueColor), csi("1", "x") + " \n" + sp(2) + "\n" + csi("1", "yz"));
}

TEST(StyleRenderTest, AddsSideMarginsBeforeTheMarginLines) {
  // The line is 2 + 2 + 1 = 5 cells wide with its side margins, and so is the margin line above
  // it.
  EXPECT_EQ((Style().margin({1, 1, 0, 2}).render("ab", D::kTrueColor)), sp(5) + "\n  ab ");
}

}  // namespace
}  // namespace tui
