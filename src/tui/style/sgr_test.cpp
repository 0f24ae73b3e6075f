/*
 * Checks the exact parameters written for each colour, layer and depth, and how parameter lists
 * are joined and painted around text.
 */
#include "tui/style/sgr.h"

#include <gtest/gtest.h>

namespace tui {
namespace {

using D = ColorDepth;
using L = Layer;

TEST(ColorParamsTest, WritesEachDepthsCodes) {
  // The three colours reach different paths: red is an RGB value that lands in the bright half of
  // the 16 colours (91, 101), grey is a palette entry that keeps its index at both higher depths,
  // and dark lands in the normal half (31, 41).
  const Color red = *Color::parse("#FF5555");
  const Color grey = Color::palette(240);
  const Color dark = *Color::parse("#800000");
  const struct {
    Color color;
    Layer layer;
    ColorDepth depth;
    const char* expected;
  } cases[] = {
      {red, L::kForeground, D::kTrueColor, "38;2;255;85;85"},
      {red, L::kBackground, D::kTrueColor, "48;2;255;85;85"},
      {grey, L::kForeground, D::kTrueColor, "38;5;240"},
      {grey, L::kBackground, D::kTrueColor, "48;5;240"},
      {red, L::kForeground, D::kAnsi256, "38;5;203"},
      {red, L::kBackground, D::kAnsi256, "48;5;203"},
      {grey, L::kForeground, D::kAnsi256, "38;5;240"},
      {red, L::kForeground, D::kAnsi16, "91"},
      {red, L::kBackground, D::kAnsi16, "101"},
      {grey, L::kForeground, D::kAnsi16, "90"},
      {grey, L::kBackground, D::kAnsi16, "100"},
      {dark, L::kForeground, D::kAnsi16, "31"},
      {dark, L::kBackground, D::kAnsi16, "41"},
      {red, L::kForeground, D::kNone, ""},
      {grey, L::kBackground, D::kNone, ""},
  };
  for (const auto& c : cases) {
    // The depth is part of the trace because the rows without colour expect the same empty string.
    SCOPED_TRACE(std::string(c.expected) + " at depth " + std::to_string(static_cast<int>(c.depth)));
    EXPECT_EQ(colorParams(c.color, c.layer, c.depth), c.expected);
  }
}

TEST(PaintTest, WrapsTextInItsCodeAndTheResetOnlyWhenThereAreCodes) {
  EXPECT_EQ(paint("█", "38;2;90;86;224"), "\x1b[38;2;90;86;224m█\x1b[0m");
  EXPECT_EQ(paint("░", ""), "░");
  std::string params;
  // Appending nothing to an empty list leaves it empty, so the "1" that follows gets no leading
  // separator.
  appendParams(params, "");
  appendParams(params, "1");
  appendParams(params, "38;5;84");
  EXPECT_EQ(params, "1;38;5;84");
}

}  // namespace
}  // namespace tui
