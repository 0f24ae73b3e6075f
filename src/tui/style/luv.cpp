/*
 * Converts between sRGB and L*u*v* and blends colours along a straight line there. toLuv() goes
 * through linear light and XYZ, and fromLuv() takes the same steps backwards. Both must use the
 * same white point and curve constants, or a colour would not survive the round trip. blendLuv()
 * converts both ends, interpolates each coordinate and converts the result back.
 */
#include "tui/style/luv.h"

#include <cmath>

#include "tui/style/srgb.h"

namespace tui {
namespace {

// sRGB's primaries and D65 white, to seven places (HSLuv keeps its own
// longer figures, and its hues depend on them).
constexpr Matrix3 kRgbToXyz = {{
    {0.4124564, 0.3575761, 0.1804375},
    {0.2126729, 0.7151522, 0.0721750},
    {0.0193339, 0.1191920, 0.9503041},
}};
constexpr Matrix3 kXyzToRgb = {{
    {3.2404542, -1.5371385, -0.4985314},
    {-0.9692660, 1.8760108, 0.0415560},
    {0.0556434, -0.2040259, 1.0572252},
}};
constexpr double kWhiteX = 0.95047;
constexpr double kWhiteY = 1.0;
constexpr double kWhiteZ = 1.08883;
// CIE's exact ratios for the dark end of the lightness curve.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double whiteU() { return 4 * kWhiteX / (kWhiteX + 15 * kWhiteY + 3 * kWhiteZ); }
double whiteV() { return 9 * kWhiteY / (kWhiteX + 15 * kWhiteY + 3 * kWhiteZ); }

}  // namespace

Luv toLuv(Rgb c, const LuvFigures& figures) {
  const auto [x, y, z] = times(figures.rgbToXyz, linearRgb(c));

  // The two branches meet at y = 216/24389, where both give a lightness of 8.
  const double l = y <= figures.epsilon ? figures.kappa * y : 116 * std::cbrt(y) - 16;
  const double denominator = x + 15 * y + 3 * z;
  // Black has x, y and z all 0, which would make the divisions below 0/0.
  if (denominator == 0) return {l, 0, 0};
  const double u = 13 * l * (4 * x / denominator - figures.whiteU);
  const double v = 13 * l * (9 * y / denominator - figures.whiteV);
  return {l, u, v};
}

Luv toLuv(Rgb c) {
  // Built once, on first use; it refers to the namespace-level matrix, which outlives it.
  static const LuvFigures kCie{kRgbToXyz, whiteU(), whiteV(), kEpsilon, kKappa};
  return toLuv(c, kCie);
}

Rgb fromLuv(Luv c) {
  // Guards the divisions by c.l below; without lightness the colour is black whatever u and v are.
  if (c.l <= 0) return {0, 0, 0};
  const double y = kWhiteY * (c.l > kKappa * kEpsilon ? std::pow((c.l + 16) / 116, 3) : c.l / kKappa);
  const double u = c.u / (13 * c.l) + whiteU();
  const double v = c.v / (13 * c.l) + whiteV();
  // Solves u' = 4x / d and v' = 9y / d for x and z, where d = x + 15y + 3z.
  const double x = y * 9 * u / (4 * v);
  const double z = y * (12 - 3 * u - 20 * v) / (4 * v);

  const auto [r, g, b] = times(kXyzToRgb, {x, y, z});
  return {linearToSrgb(r), linearToSrgb(g), linearToSrgb(b)};
}

Rgb blendLuv(Rgb from, Rgb to, double t) {
  const Luv a = toLuv(from);
  const Luv b = toLuv(to);
  return fromLuv({a.l + t * (b.l - a.l), a.u + t * (b.u - a.u), a.v + t * (b.v - a.v)});
}

}  // namespace tui
