#pragma once

#include <chrono>

namespace tui {

/// Frames are drawn on a 60 Hz grid, and animations step with it.
inline constexpr std::chrono::nanoseconds kFrameInterval = std::chrono::nanoseconds(std::chrono::seconds(1)) / 60;

}  // namespace tui
