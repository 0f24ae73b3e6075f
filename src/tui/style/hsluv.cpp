/*
 * Converts sRGB colours to HSLuv and measures the distance between two of them. A colour first
 * goes to L*u*v* with the constants below, and its u and v are then read as an angle (hue) and a
 * length (chroma). Saturation is that chroma as a percentage of the largest one the sRGB gamut
 * allows at the same lightness and hue.
 */
#include "tui/style/hsluv.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "tui/style/luv.h"

namespace tui {
namespace {

// HSLuv's own sRGB matrices and white point, as its definition states them.
constexpr Matrix3 kXyzToRgb = {{
    {3.240969941904521, -1.537383177570093, -0.498610760293},
    {-0.96924363628087, 1.87596750150772, 0.041555057407175},
    {0.055630079696993, -0.20397695888897, 1.056971514242878},
}};
constexpr Matrix3 kRgbToXyz = {{
    {0.41239079926595, 0.35758433938387, 0.18048078840183},
    {0.21263900587151, 0.71516867876775, 0.072192315360733},
    {0.019330818715591, 0.11919477979462, 0.95053215224966},
}};
constexpr double kRefU = 0.19783000664283;
constexpr double kRefV = 0.46831999493879;
constexpr double kKappa = 903.2962962;
constexpr double kEpsilon = 0.0088564516;

/// The largest chroma inside the sRGB gamut at lightness `l` and hue `h`: the
/// nearest crossing of the hue's ray with the six lines where a channel
/// leaves 0..1.
double maxChroma(double l, double h) {
  // 1560896 is 116 cubed, so this undoes the cube-root lightness curve; at or below kEpsilon the
  // linear part of the curve applies instead.
  const double sub1 = std::pow(l + 16, 3) / 1560896;
  const double sub2 = sub1 > kEpsilon ? sub1 : l / kKappa;
  const double radians = h / 360 * 2 * std::numbers::pi;
  double best = std::numeric_limits<double>::max();
  for (const auto& [m1, m2, m3] : kXyzToRgb) {
    // `t` is the channel limit, 0 or 1; with three matrix rows this gives the six lines.
    for (int t = 0; t < 2; ++t) {
      const double top1 = (284517 * m1 - 94839 * m3) * sub2;
      const double top2 = (838422 * m3 + 769860 * m2 + 731718 * m1) * l * sub2 - 769860 * t * l;
      const double bottom = (632260 * m3 - 126452 * m2) * sub2 + 126452 * t;
      const double slope = top1 / bottom;
      const double intercept = top2 / bottom;
      // A point on the ray is length * (cos, sin); putting it into v = slope * u + intercept and
      // solving for length gives this.
      const double length = intercept / (std::sin(radians) - slope * std::cos(radians));
      // A negative length is a crossing behind the origin, on the opposite hue.
      if (length >= 0 && length < best) best = length;
    }
  }
  return best;
}

}  // namespace

Hsluv toHsluv(Rgb c) {
  const auto [l, u, v] = toLuv(c, {kRgbToXyz, kRefU, kRefV, kEpsilon, kKappa});
  // Black has no chroma to scale, and maxChroma() is no usable divisor at zero lightness.
  if (l < 1e-8) return {0, 0, 0};

  const double chroma = std::sqrt(u * u + v * v);
  double hue = 0;
  // For greys u and v are only rounding noise, so the hue stays 0 instead of an arbitrary angle.
  if (chroma >= 1e-8) {
    hue = std::atan2(v, u) * 180 / std::numbers::pi;
    // atan2 gives -180 to 180; blue comes out near -94.1 and becomes 265.9.
    if (hue < 0) hue += 360;
  }
  // At white the gamut shrinks to a point, so this must return before the division by maxChroma().
  if (l > 99.9999999) return {hue, 0, 100};
  return {hue, chroma / maxChroma(l, hue) * 100, l};
}

double hsluvDistance(Rgb a, Rgb b) {
  const Hsluv p = toHsluv(a);
  const Hsluv q = toHsluv(b);
  const double dh = (p.h - q.h) / 100;
  const double ds = (p.s - q.s) / 100;
  const double dl = (p.l - q.l) / 100;
  return std::sqrt(dh * dh + ds * ds + dl * dl);
}

}  // namespace tui
