#pragma once

#include "tui/style/color.h"

namespace tui {

/// A colour in CIE L*u*v* under the D65 white point (0.95047, 1.0, 1.08883).
struct Luv {
  double l = 0;
  double u = 0;
  double v = 0;
};

/// `c` converted from sRGB (with its transfer function) to L*u*v*.
Luv toLuv(Rgb c);

/// `c` converted back to sRGB; channels outside the gamut are clamped, each
/// channel c (0 to 1) becomes floor(255c + 0.5).
Rgb fromLuv(Luv c);

/// The colour at `t` (0 to 1) of a straight line from `from` to `to` in L*u*v*,
/// which blends evenly to the eye.
Rgb blendLuv(Rgb from, Rgb to, double t);

}  // namespace tui
