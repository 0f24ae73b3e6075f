#pragma once

#include <chrono>
#include <cstdint>

namespace drovix {

/// The fraction of an upload of `total` bytes that `done` bytes are, for the
/// progress bar: never more than 1.0, which a file that grew after its size
/// was taken, or any byte of a file of size 0, gives.
double uploadedFraction(std::int64_t done, std::int64_t total);

/// Which progress values are offered to the screen. The bar's animation
/// starts again with each value the screen takes and only moves once values
/// pause for a frame (1/60 s), so a value after every send, a hundred a
/// second on a fast link, would hold the bar still until the upload ends.
/// At most one value per kProgressSpacing is offered, and the value that
/// completes the body always.
class ProgressPacer {
 public:
  using Clock = std::chrono::steady_clock;
  /// Two frames: at least one animation step per value, and the last value
  /// before the end of the body at most this much older than it need be.
  static constexpr std::chrono::milliseconds kProgressSpacing{34};

  /// Whether the value for `done` of `total` bytes, reached at `now`, is offered.
  bool due(std::int64_t done, std::int64_t total, Clock::time_point now) const;
  /// Notes that a value was taken by the screen at `now`.
  void taken(Clock::time_point now) { lastTaken_ = now; }

 private:
  Clock::time_point lastTaken_{};
};

}  // namespace drovix
