/*
 * Moves channels between sRGB bytes and linear light, and applies the 3x3 matrices used on the
 * linear values.
 */
#include "tui/style/srgb.h"

#include <algorithm>
#include <cmath>

namespace tui {

double srgbToLinear(uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Vector3 times(const Matrix3& m, const Vector3& v) {
  Vector3 out{};
  for (size_t i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return out;
}

Vector3 linearRgb(Rgb c) { return {srgbToLinear(c.r), srgbToLinear(c.g), srgbToLinear(c.b)}; }

uint8_t linearToSrgb(double linear) {
  // Negative input takes the linear branch, so pow() never sees it.
  const double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  // Clamping comes before the cast, which is undefined for values outside the byte's range.
  return static_cast<uint8_t>(std::floor(255 * std::clamp(c, 0.0, 1.0) + 0.5));
}

}  // namespace tui
