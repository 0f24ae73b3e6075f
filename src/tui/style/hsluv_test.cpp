#include "tui/style/hsluv.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tui {
namespace {

TEST(HsluvTest, MatchesPublishedValues) {
  const struct {
    Rgb rgb;
    Hsluv expected;
  } cases[] = {
      {{255, 0, 0}, {12.177, 100, 53.237}},  {{0, 0, 255}, {265.874, 100, 32.301}},
      {{0, 255, 0}, {127.715, 100, 87.737}}, {{0, 0, 0}, {0, 0, 0}},
      {{255, 255, 255}, {0, 0, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rgb.r) + "," + std::to_string(c.rgb.g) + "," + std::to_string(c.rgb.b));
    const Hsluv got = toHsluv(c.rgb);
    EXPECT_NEAR(got.h, c.expected.h, 0.01);
    EXPECT_NEAR(got.s, c.expected.s, 0.01);
    EXPECT_NEAR(got.l, c.expected.l, 0.01);
  }
}

TEST(HsluvDistanceTest, ScalesHueByAHundredAndTheRestToOne) {
  EXPECT_DOUBLE_EQ(hsluvDistance({0x5f, 0x5f, 0xd7}, {0x5f, 0x5f, 0xd7}), 0);
  // Black and white differ in lightness only, by the whole range.
  EXPECT_NEAR(hsluvDistance({0, 0, 0}, {255, 255, 255}), 1.0, 1e-9);
  // Red and blue: hue 253.7 apart counts 2.537, lightness 20.9 apart 0.209.
  EXPECT_NEAR(hsluvDistance({255, 0, 0}, {0, 0, 255}), std::hypot(2.53697, 0.20936), 1e-3);
}

}  // namespace
}  // namespace tui
