#include "tui/style/color_reduce.h"

#include "tui/style/hsluv.h"

namespace tui {
namespace {

/// The levels of each channel in the 256-colour palette's 6×6×6 cube are
/// 0, 95, 135, 175, 215 and 255: a value takes the nearest. The first two
/// gaps are uneven; from 95 on the levels are 40 apart.
constexpr int kMidpointOfFirstGap = 48;    // between 0 and 95
constexpr int kMidpointOfSecondGap = 115;  // between 95 and 135
constexpr int kLevelStep = 40;

int cubeLevel(uint8_t v) {
  if (v < kMidpointOfFirstGap) return 0;
  if (v < kMidpointOfSecondGap) return 1;
  return 2 + (v - kMidpointOfSecondGap) / kLevelStep;
}

}  // namespace

uint8_t toPalette256(Rgb c) {
  return static_cast<uint8_t>(16 + 36 * cubeLevel(c.r) + 6 * cubeLevel(c.g) + cubeLevel(c.b));
}

uint8_t toPalette256(const Color& c) { return c.isPalette() ? c.paletteIndex() : toPalette256(c.rgbValue()); }

uint8_t toAnsi16(const Color& c) {
  const Rgb entry = paletteRgb(toPalette256(c));
  uint8_t best = 0;
  double bestDistance = hsluvDistance(entry, paletteRgb(0));
  for (uint8_t k = 1; k < 16; ++k) {
    const double distance = hsluvDistance(entry, paletteRgb(k));
    if (distance < bestDistance) {
      best = k;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace tui
