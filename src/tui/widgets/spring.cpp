#include "tui/widgets/spring.h"

#include <cmath>

namespace tui {

Spring::State Spring::step(State s, double target, std::chrono::nanoseconds elapsed) const {
  const double dt = std::chrono::duration<double>(elapsed).count();
  const double w = angularFrequency_;
  const double e = std::exp(-w * dt);
  const double d = s.position - target;
  // The exact solution of the critically damped oscillator after dt.
  return {d * e * (1 + w * dt) + s.velocity * dt * e + target, d * -w * w * dt * e + s.velocity * e * (1 - w * dt)};
}

}  // namespace tui
