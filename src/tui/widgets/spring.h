#pragma once

#include <chrono>

namespace tui {

/// A critically damped spring stepped at a fixed rate: it moves a value to its
/// target as fast as it can without overshooting, which makes a bar glide.
class Spring {
 public:
  struct State {
    double position = 0;
    double velocity = 0;  ///< position units per second
  };

  /// A spring advanced `timeStep` at a time, with `angularFrequency` in
  /// radians per second (higher is snappier).
  Spring(std::chrono::nanoseconds timeStep, double angularFrequency);

  /// The state one time step after `s`, pulled towards `target`.
  State step(State s, double target) const;

 private:
  double k1_, k2_, k3_, k4_;
};

}  // namespace tui
