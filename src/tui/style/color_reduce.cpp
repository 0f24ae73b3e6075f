#include "tui/style/color_reduce.h"

#include "tui/style/hsluv.h"

namespace tui {
namespace {

int cubeLevel(uint8_t v) {
  if (v < 48) return 0;
  if (v < 115) return 1;
  return (v - 35) / 40;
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
