#pragma once

#include <array>
#include <cstdint>

#include "tui/style/color.h"

namespace tui {

/// Three values of linear light (red, green, blue), or of CIE XYZ.
using Vector3 = std::array<double, 3>;
/// A conversion between linear sRGB and CIE XYZ, row by row.
using Matrix3 = std::array<Vector3, 3>;

/// `m` applied to `v`.
Vector3 times(const Matrix3& m, const Vector3& v);

/// sRGB's transfer function: a channel of 0..255 as linear light of 0..1.
double srgbToLinear(uint8_t channel);

/// Linear light as a channel of 0..255, clamped and rounded to the nearest.
uint8_t linearToSrgb(double linear);

/// `c`'s channels as linear light.
Vector3 linearRgb(Rgb c);

}  // namespace tui
