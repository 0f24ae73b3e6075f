#pragma once

#include "tui/style/color.h"
#include "tui/style/srgb.h"

namespace tui {

/// A colour in CIE L*u*v* under the D65 white point (0.95047, 1.0, 1.08883).
struct Luv {
  double l = 0;
  double u = 0;
  double v = 0;
};

/// The figures an L*u*v* conversion is made with: sRGB's matrix to XYZ, the
/// white point's u′ and v′, and CIE's ratios for the dark end of the
/// lightness curve. Each colour space keeps its own (HSLuv's hues depend on
/// its longer figures).
struct LuvFigures {
  const Matrix3& rgbToXyz;
  double whiteU;
  double whiteV;
  double epsilon;
  double kappa;
};

/// `c` converted from sRGB (with its transfer function) to L*u*v*.
Luv toLuv(Rgb c);
/// The same with other figures; the white point's Y is 1.
Luv toLuv(Rgb c, const LuvFigures& figures);

/// `c` converted back to sRGB; channels outside the gamut are clamped, each
/// channel c (0 to 1) becomes floor(255c + 0.5).
Rgb fromLuv(Luv c);

/// The colour at `t` (0 to 1) of a straight line from `from` to `to` in L*u*v*,
/// which blends evenly to the eye.
Rgb blendLuv(Rgb from, Rgb to, double t);

}  // namespace tui
