#include "tui/style/color_reduce.h"

#include <gtest/gtest.h>

#include "tui/style/luv.h"

namespace tui {
namespace {

Color hex(const char* text) { return *Color::parse(text); }

TEST(ColorReduceTest, GivesTheScreensColoursAtTheReducedDepths) {
  const struct {
    const char* color;
    int palette256;
    int ansi16;
  } cases[] = {
      {"#FFFFFF", 231, 15}, {"#FF5555", 203, 9}, {"#50FA7B", 84, 10},
      {"#8BE9FD", 117, 14}, {"#606060", 59, 8},  {"240", 240, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    EXPECT_EQ(toPalette256(hex(c.color)), c.palette256);
    EXPECT_EQ(toAnsi16(hex(c.color)), c.ansi16);
  }
}

TEST(ColorReduceTest, GivesTheBarRampCellsAtTheReducedDepths) {
  const Rgb from{0x5a, 0x56, 0xe0};
  const Rgb to{0xee, 0x6f, 0xf8};
  // Cells counted from 1 at the left of a 40-cell bar.
  const struct {
    int first;
    int last;
    int palette256;
    int ansi16;
  } runs[] = {{1, 5, 62, 12},    {6, 15, 98, 12},   {16, 21, 134, 13},
              {22, 26, 135, 13}, {27, 38, 171, 13}, {39, 40, 207, 13}};
  for (const auto& run : runs) {
    SCOPED_TRACE("cells " + std::to_string(run.first) + " to " + std::to_string(run.last));
    for (int cell = run.first; cell <= run.last; ++cell) {
      const Color c = Color::rgb(blendLuv(from, to, (cell - 1) / 39.0));
      EXPECT_EQ(toPalette256(c), run.palette256) << "cell " << cell;
      EXPECT_EQ(toAnsi16(c), run.ansi16) << "cell " << cell;
    }
  }
  const Color single = Color::rgb(blendLuv(from, to, 0.5));
  EXPECT_EQ(toPalette256(single), 134);
  EXPECT_EQ(toAnsi16(single), 13);
}

TEST(ColorReduceTest, PicksCubeLevelsAtTheirBoundaries) {
  const struct {
    uint8_t channel;
    int level;
  } cases[] = {{0, 0},   {47, 0},  {48, 1},  {114, 1}, {115, 2}, {154, 2},
               {155, 3}, {194, 3}, {195, 4}, {234, 4}, {235, 5}, {255, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE("channel " + std::to_string(c.channel));
    EXPECT_EQ(toPalette256(Rgb{c.channel, 0, 0}), 16 + 36 * c.level);
    EXPECT_EQ(toPalette256(Rgb{0, c.channel, 0}), 16 + 6 * c.level);
    EXPECT_EQ(toPalette256(Rgb{0, 0, c.channel}), 16 + c.level);
  }
}

TEST(ColorReduceTest, KeepsPaletteEntriesAndBasicColours) {
  EXPECT_EQ(toPalette256(Color::palette(7)), 7);
  EXPECT_EQ(toPalette256(Color::palette(250)), 250);
  for (uint8_t k = 0; k < 16; ++k) EXPECT_EQ(toAnsi16(Color::palette(k)), k);
}

}  // namespace
}  // namespace tui
