#include "tui/widgets/spring.h"

#include <cmath>

namespace tui {

Spring::Spring(std::chrono::nanoseconds timeStep, double angularFrequency) {
  const double dt = std::chrono::duration<double>(timeStep).count();
  const double w = angularFrequency;
  const double e = std::exp(-w * dt);
  k1_ = e * (1 + w * dt);
  k2_ = dt * e;
  k3_ = -w * w * dt * e;
  k4_ = e * (1 - w * dt);
}

Spring::State Spring::step(State s, double target) const {
  const double d = s.position - target;
  return {d * k1_ + s.velocity * k2_ + target, d * k3_ + s.velocity * k4_};
}

}  // namespace tui
