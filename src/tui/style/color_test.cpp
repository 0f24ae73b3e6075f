/*
 * Checks which texts parse to a colour and which give nullopt, then samples the numbered palette
 * at the edges and inside each of its ranges.
 */
#include "tui/style/color.h"

#include <gtest/gtest.h>

namespace tui {
namespace {

TEST(ColorParseTest, AcceptsHexInEitherCaseAndPaletteNumbers) {
  EXPECT_EQ(Color::parse("#5A56E0"), Color::rgb({0x5a, 0x56, 0xe0}));
  EXPECT_EQ(Color::parse("#ee6ff8"), Color::rgb({0xee, 0x6f, 0xf8}));
  EXPECT_EQ(Color::parse("240"), Color::palette(240));
  EXPECT_EQ(Color::parse("0"), Color::palette(0));
  EXPECT_EQ(Color::parse("255"), Color::palette(255));
}

TEST(ColorParseTest, RejectsEverythingElse) {
  // Near misses of the accepted forms: a digit too few or too many, a missing '#', 256 just past
  // the last index, and a leading space.
  for (const char* text : {"", "#", "#12345", "#1234567", "#12345g", "5A56E0", "256", "-1", "1000", "12a", " 12"}) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    EXPECT_EQ(Color::parse(text), std::nullopt);
  }
}

TEST(PaletteRgbTest, GivesBasicCubeAndGreyEntries) {
  EXPECT_EQ(paletteRgb(1), (Rgb{0x80, 0, 0}));
  EXPECT_EQ(paletteRgb(7), (Rgb{0xc0, 0xc0, 0xc0}));
  EXPECT_EQ(paletteRgb(15), (Rgb{0xff, 0xff, 0xff}));
  EXPECT_EQ(paletteRgb(16), (Rgb{0, 0, 0}));
  // 62 - 16 = 46 = 1 * 36 + 1 * 6 + 4, so the cube steps are 1, 1 and 4.
  EXPECT_EQ(paletteRgb(62), (Rgb{0x5f, 0x5f, 0xd7}));
  EXPECT_EQ(paletteRgb(203), (Rgb{0xff, 0x5f, 0x5f}));
  EXPECT_EQ(paletteRgb(231), (Rgb{0xff, 0xff, 0xff}));
  EXPECT_EQ(paletteRgb(232), (Rgb{8, 8, 8}));
  // Greys start at 8 and rise by 10: 8 + 10 * (240 - 232) = 88, which is 0x58.
  EXPECT_EQ(paletteRgb(240), (Rgb{0x58, 0x58, 0x58}));
  EXPECT_EQ(paletteRgb(255), (Rgb{0xee, 0xee, 0xee}));
}

}  // namespace
}  // namespace tui
