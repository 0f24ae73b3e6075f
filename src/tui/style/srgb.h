#pragma once

#include <cstdint>

namespace tui {

/// sRGB's transfer function: a channel of 0..255 as linear light of 0..1.
double srgbToLinear(uint8_t channel);

/// Linear light as a channel of 0..255, clamped and rounded to the nearest.
uint8_t linearToSrgb(double linear);

}  // namespace tui
