#include "tui/widgets/spring.h"

#include <gtest/gtest.h>

#include "tui/runtime/frame_interval.h"

namespace tui {
namespace {

TEST(SpringTest, StepsAFrameWithTheCriticallyDampedCoefficients) {
  const Spring spring(18);
  // From 1 away at rest, one step shows k1 and k3; from rest on target with
  // unit velocity, k2 and k4.
  const Spring::State fromDistance = spring.step({1, 0}, 0, kFrameInterval);
  EXPECT_NEAR(fromDistance.position, 0.963064, 1e-6);
  EXPECT_NEAR(fromDistance.velocity, -4.000418, 1e-6);
  const Spring::State fromVelocity = spring.step({0, 1}, 0, kFrameInterval);
  EXPECT_NEAR(fromVelocity.position, 0.012347, 1e-6);
  EXPECT_NEAR(fromVelocity.velocity, 0.518573, 1e-6);
}

TEST(SpringTest, ApproachesItsTargetWithoutOvershooting) {
  const Spring spring(18);
  Spring::State s{0.2, 0};
  for (int i = 0; i < 120; ++i) {
    const Spring::State next = spring.step(s, 0.7, kFrameInterval);
    EXPECT_GE(next.position, s.position);
    EXPECT_LE(next.position, 0.7);
    s = next;
  }
  EXPECT_NEAR(s.position, 0.7, 1e-6);
}

TEST(SpringTest, MovesByTheTimeThatPassedNotByTheNumberOfSteps) {
  const Spring spring(18);
  Spring::State halves{0.2, 0};
  for (int i = 0; i < 2; ++i) halves = spring.step(halves, 0.7, kFrameInterval / 2);
  const Spring::State whole = spring.step({0.2, 0}, 0.7, kFrameInterval);
  EXPECT_NEAR(halves.position, whole.position, 1e-12);
  EXPECT_NEAR(halves.velocity, whole.velocity, 1e-12);
}

}  // namespace
}  // namespace tui
