#include "tui/style/luv.h"

#include <algorithm>
#include <cmath>

namespace tui {
namespace {

constexpr double kWhiteX = 0.95047;
constexpr double kWhiteY = 1.0;
constexpr double kWhiteZ = 1.08883;
// CIE's exact ratios for the dark end of the lightness curve.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double toLinear(uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t fromLinear(double linear) {
  const double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::floor(255 * std::clamp(c, 0.0, 1.0) + 0.5));
}

double whiteU() { return 4 * kWhiteX / (kWhiteX + 15 * kWhiteY + 3 * kWhiteZ); }
double whiteV() { return 9 * kWhiteY / (kWhiteX + 15 * kWhiteY + 3 * kWhiteZ); }

}  // namespace

Luv toLuv(Rgb c) {
  const double r = toLinear(c.r), g = toLinear(c.g), b = toLinear(c.b);
  const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;

  const double yr = y / kWhiteY;
  const double l = yr <= kEpsilon ? kKappa * yr : 116 * std::cbrt(yr) - 16;
  const double denominator = x + 15 * y + 3 * z;
  if (denominator == 0) return {l, 0, 0};
  const double u = 13 * l * (4 * x / denominator - whiteU());
  const double v = 13 * l * (9 * y / denominator - whiteV());
  return {l, u, v};
}

Rgb fromLuv(Luv c) {
  if (c.l <= 0) return {0, 0, 0};
  const double y = kWhiteY * (c.l > kKappa * kEpsilon ? std::pow((c.l + 16) / 116, 3) : c.l / kKappa);
  const double u = c.u / (13 * c.l) + whiteU();
  const double v = c.v / (13 * c.l) + whiteV();
  const double x = y * 9 * u / (4 * v);
  const double z = y * (12 - 3 * u - 20 * v) / (4 * v);

  const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
  const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
  const double b = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
  return {fromLinear(r), fromLinear(g), fromLinear(b)};
}

Rgb blendLuv(Rgb from, Rgb to, double t) {
  const Luv a = toLuv(from);
  const Luv b = toLuv(to);
  return fromLuv({a.l + t * (b.l - a.l), a.u + t * (b.u - a.u), a.v + t * (b.v - a.v)});
}

}  // namespace tui
