#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "tui/style/color_depth.h"

namespace tui {
namespace {

// The first call in this process: nothing else in this executable asks for
// the styles' depth, so the decision is made here.
TEST(StylesColorDepthTest, IsDecidedOnceFromTheEnvironmentEvenAcrossThreads) {
  for (const char* name : {"CI", "GOOGLE_CLOUD_SHELL", "COLORTERM", "NO_COLOR", "CLICOLOR", "TERM_PROGRAM"}) {
    unsetenv(name);
  }
  setenv("TERM", "dumb", 1);
  setenv("CLICOLOR_FORCE", "1", 1);

  std::vector<ColorDepth> seen(4, ColorDepth::kTrueColor);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = stylesColorDepth(); });
  for (auto& t : threads) t.join();
  for (ColorDepth depth : seen) EXPECT_EQ(depth, ColorDepth::kAnsi16);

  setenv("NO_COLOR", "1", 1);
  EXPECT_EQ(stylesColorDepth(), ColorDepth::kAnsi16);
}

TEST(DetectTerminalColorDepthTest, ReadsTheEnvironmentEachTimeWithoutTheSwitches) {
  setenv("CLICOLOR_FORCE", "1", 1);
  setenv("CI", "true", 1);
  EXPECT_EQ(detectTerminalColorDepth(), ColorDepth::kNone);
}

}  // namespace
}  // namespace tui
