#pragma once

#include "tui/style/color.h"

namespace tui {

/// A colour in HSLuv: hue in degrees (0 to 360), saturation and lightness
/// from 0 to 100.
struct Hsluv {
  double h = 0;
  double s = 0;
  double l = 0;
};

/// `c` converted from sRGB to HSLuv, with the constants of HSLuv's published
/// definition.
Hsluv toHsluv(Rgb c);

/// How far apart two colours look: the straight distance between them with
/// hue divided by 100 and saturation and lightness scaled to 0..1.
double hsluvDistance(Rgb a, Rgb b);

}  // namespace tui
