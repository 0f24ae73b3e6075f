#pragma once

#include <chrono>

namespace tui {

/// A critically damped spring: it moves a value to its target as fast as it
/// can without overshooting, which makes a bar glide. Stepped by the time
/// that really passed, it moves at the same pace however often it is drawn.
class Spring {
 public:
  struct State {
    double position = 0;
    double velocity = 0;  ///< position units per second
  };

  /// A spring of `angularFrequency` radians per second (higher is snappier).
  explicit Spring(double angularFrequency) : angularFrequency_(angularFrequency) {}

  /// The state `elapsed` after `s`, pulled towards `target`.
  State step(State s, double target, std::chrono::nanoseconds elapsed) const;

 private:
  double angularFrequency_;
};

}  // namespace tui
