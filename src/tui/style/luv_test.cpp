/*
 * Checks blends between two fixed colours against exact bytes, and the conversion to L*u*v* and
 * back on black, white, dark and saturated colours.
 */
#include "tui/style/luv.h"

#include <gtest/gtest.h>

namespace tui {
namespace {

constexpr Rgb kFrom{0x5a, 0x56, 0xe0};
constexpr Rgb kTo{0xee, 0x6f, 0xf8};

TEST(BlendLuvTest, GivesTheRampColoursOfTheProgressBar) {
  const struct {
    double t;
    Rgb expected;
  } cases[] = {
      {0.0, kFrom},
      {10.0 / 39, {0x8b, 0x5b, 0xe4}},
      {0.5, {0xae, 0x61, 0xea}},
      {20.0 / 39, {0xb0, 0x62, 0xea}},
      {30.0 / 39, {0xd1, 0x68, 0xf1}},
      {1.0, kTo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(blendLuv(kFrom, kTo, c.t), c.expected);
  }
}

TEST(LuvTest, RoundTripsColoursAndKnowsTheWhitePoint) {
  // Black takes the early return in fromLuv(), and {1, 2, 3} the linear parts of both the sRGB and
  // the lightness curve.
  for (const Rgb c : {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{1, 2, 3}, Rgb{255, 0, 0}, Rgb{0x50, 0xfa, 0x7b}}) {
    SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
    EXPECT_EQ(fromLuv(toLuv(c)), c);
  }
  const Luv white = toLuv({255, 255, 255});
  EXPECT_NEAR(white.l, 100, 1e-4);
  EXPECT_NEAR(white.u, 0, 1e-3);
  EXPECT_NEAR(white.v, 0, 1e-3);
}

}  // namespace
}  // namespace tui
