#include "tui/widgets/progress_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "command_testing.h"
#include "test_helpers.h"

namespace tui {
namespace {

using drovix::test_support::repeat;

/// The bar's line cut into its cells: each the SGR parameters and the character.
struct Cell {
  std::string params;
  std::string glyph;
  friend bool operator==(const Cell&, const Cell&) = default;
};

std::vector<Cell> cellsOf(const std::string& line) {
  std::vector<Cell> cells;
  size_t pos = 0;
  while (pos < line.size()) {
    Cell cell;
    if (line.compare(pos, 2, "\x1b[") == 0) {
      const size_t m = line.find('m', pos);
      cell.params = line.substr(pos + 2, m - pos - 2);
      pos = m + 1;
    }
    cell.glyph = line.substr(pos, 3);  // █ and ░ are three bytes each
    pos += 3;
    if (!cell.params.empty()) {
      EXPECT_EQ(line.compare(pos, 4, "\x1b[0m"), 0) << "each cell is reset on its own";
      pos += 4;
    }
    cells.push_back(cell);
  }
  return cells;
}

TEST(ProgressBarViewTest, SpreadsTheRampOverTheWholeBar) {
  const ProgressBar bar(ColorDepth::kTrueColor);
  const auto cells = cellsOf(bar.viewAs(0.5));
  ASSERT_EQ(cells.size(), 40u);
  EXPECT_EQ(cells[0], (Cell{"38;2;90;86;224", "█"}));
  EXPECT_EQ(cells[10], (Cell{"38;2;139;91;228", "█"}));  // #8b5be4
  EXPECT_EQ(cells[19].glyph, "█");
  EXPECT_EQ(cells[20], (Cell{"38;2;96;96;96", "░"}));
  EXPECT_EQ(cells[39], (Cell{"38;2;96;96;96", "░"}));

  const auto full = cellsOf(bar.viewAs(1));
  EXPECT_EQ(full[0], (Cell{"38;2;90;86;224", "█"}));
  EXPECT_EQ(full[20], (Cell{"38;2;176;98;234", "█"}));   // #b062ea
  EXPECT_EQ(full[30], (Cell{"38;2;209;104;241", "█"}));  // #d168f1
  EXPECT_EQ(full[39], (Cell{"38;2;238;111;248", "█"}));  // #ee6ff8
}

TEST(ProgressBarViewTest, RoundsTheFillHalfAwayAndClampsIt) {
  const ProgressBar bar(ColorDepth::kNone);
  const struct {
    double fraction;
    int filled;
  } cases[] = {{0, 0},     {0.012, 0},   {0.0125, 1},
               {0.5, 20},  {0.5125, 21}, {1, 40},
               {-0.01, 0}, {1.02, 40},   {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    EXPECT_EQ(bar.viewAs(c.fraction), repeat("█", c.filled) + repeat("░", 40 - c.filled));
  }
}

TEST(ProgressBarViewTest, ColoursASingleFilledCellFromTheMiddleOfTheRamp) {
  const ProgressBar bar(ColorDepth::kTrueColor);
  const auto cells = cellsOf(bar.viewAs(0.0125));
  EXPECT_EQ(cells[0], (Cell{"38;2;174;97;234", "█"}));  // #ae61ea
  EXPECT_EQ(cells[1].glyph, "░");
}

TEST(ProgressBarViewTest, WritesPaletteColoursAtReducedDepths) {
  // Cells from the left of a full bar, in runs of one colour.
  const struct {
    ColorDepth depth;
    std::vector<std::pair<int, std::string>> runs;  // (cells, params)
    std::string emptyParams;
  } cases[] = {
      {ColorDepth::kAnsi256,
       {{5, "38;5;62"}, {10, "38;5;98"}, {6, "38;5;134"}, {5, "38;5;135"}, {12, "38;5;171"}, {2, "38;5;207"}},
       "38;5;59"},
      {ColorDepth::kAnsi16, {{15, "94"}, {25, "95"}}, "90"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("depth " + std::to_string(static_cast<int>(c.depth)));
    const ProgressBar bar(c.depth);
    const auto cells = cellsOf(bar.viewAs(1));
    ASSERT_EQ(cells.size(), 40u);
    size_t i = 0;
    for (const auto& [count, params] : c.runs) {
      for (int k = 0; k < count; ++k, ++i) EXPECT_EQ(cells[i], (Cell{params, "█"})) << "cell " << i + 1;
    }
    EXPECT_EQ(cellsOf(bar.viewAs(0))[0], (Cell{c.emptyParams, "░"}));
    EXPECT_EQ(cellsOf(bar.viewAs(0.0125))[0].params, c.depth == ColorDepth::kAnsi256 ? "38;5;134" : "95");
  }
}

TEST(ProgressBarViewTest, HonoursItsWidthAndRamp) {
  ProgressBar bar(ColorDepth::kTrueColor);
  bar.setWidth(3).setRamp({255, 0, 0}, {0, 0, 255});
  const auto cells = cellsOf(bar.viewAs(1));
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].params, "38;2;255;0;0");
  EXPECT_EQ(cells[2].params, "38;2;0;0;255");
}

/// Frames on a 60 Hz grid: the clock the test passes in.
class FrameClock {
 public:
  /// The bar's next frame of `generation`, one frame interval after the last.
  FrameMsg next(const ProgressBar& bar, int generation) {
    now_ += kFrameInterval;
    return FrameMsg{bar.id(), generation, now_};
  }
  std::chrono::steady_clock::time_point now() const { return now_; }
  void advance(std::chrono::nanoseconds by) { now_ += by; }

 private:
  std::chrono::steady_clock::time_point now_{};
};

/// Feeds the bar its own frames until it asks for none; returns how many it took.
int framesUntilRest(ProgressBar& bar, int generation, FrameClock& clock) {
  int frames = 0;
  while (bar.update(clock.next(bar, generation))) ++frames;
  return frames;
}

TEST(ProgressBarAnimationTest, GlidesFromZeroToOneAndRestsAfter33Frames) {
  ProgressBar bar(ColorDepth::kNone);
  FrameClock clock;
  ASSERT_TRUE(bar.setFraction(1));
  EXPECT_EQ(bar.shown(), 0);
  ASSERT_TRUE(bar.update(clock.next(bar, 1)));
  EXPECT_NEAR(bar.shown(), 0.0369, 1e-4);
  EXPECT_EQ(framesUntilRest(bar, 1, clock), 32);
  EXPECT_TRUE(bar.atRest());
  EXPECT_NEAR(bar.shown(), 1, 0.001);
  EXPECT_EQ(bar.view(), repeat("█", 40));
}

TEST(ProgressBarAnimationTest, StopsGoingDownOnceCloseWhateverItsSpeed) {
  ProgressBar bar(ColorDepth::kNone);
  FrameClock clock;
  bar.setFraction(1);
  framesUntilRest(bar, 1, clock);
  ASSERT_TRUE(bar.setFraction(0)) << "a bar at rest starts a new animation";
  // Upwards the last frames are spent until the speed drops below 0.01; downwards
  // the speed is negative, so closeness alone ends the glide two frames sooner.
  EXPECT_EQ(framesUntilRest(bar, 2, clock), 31);
  EXPECT_LT(bar.velocity(), -0.01);
  EXPECT_LT(bar.shown(), 0.001);
}

TEST(ProgressBarAnimationTest, StepsByTheTimeSinceTheLastFrame) {
  ProgressBar late(ColorDepth::kNone);
  ProgressBar onTime(ColorDepth::kNone);
  FrameClock lateClock;
  FrameClock onTimeClock;
  for (ProgressBar* bar : {&late, &onTime}) bar->setFraction(1);
  late.update(lateClock.next(late, 1));
  lateClock.advance(kFrameInterval);  // a frame the loop was too busy to give
  late.update(lateClock.next(late, 1));
  for (int i = 0; i < 3; ++i) onTime.update(onTimeClock.next(onTime, 1));
  EXPECT_NEAR(late.shown(), onTime.shown(), 1e-9);
}

TEST(ProgressBarAnimationTest, AValueWhileGlidingMovesTheTargetNotTheAnimation) {
  ProgressBar bar(ColorDepth::kNone);
  FrameClock clock;
  ASSERT_TRUE(bar.setFraction(0.5));
  // A value every millisecond for a second, frames on their grid between them.
  std::optional<FrameMsg> frame = clock.next(bar, 1);
  for (int ms = 1; ms <= 1000; ++ms) {
    const auto now = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(ms);
    EXPECT_FALSE(bar.setFraction(0.5 + ms / 2000.0)) << "the running animation takes it";
    if (frame && frame->at <= now) {
      const Cmd next = bar.update(*frame);
      frame.reset();
      if (next) frame = clock.next(bar, 1);
    }
  }
  EXPECT_GT(bar.shown(), 0.9);  // a spring trails a rising target by 2·slope/frequency
  EXPECT_EQ(bar.target(), 1);
}

TEST(ProgressBarAnimationTest, IgnoresFramesOfOtherBarsAndEndedGenerations) {
  ProgressBar bar(ColorDepth::kNone);
  FrameClock clock;
  const ProgressBar other(ColorDepth::kNone);
  EXPECT_NE(bar.id(), other.id());
  bar.setFraction(0.5);
  framesUntilRest(bar, 1, clock);
  const double rested = bar.shown();
  bar.setFraction(0.8);
  EXPECT_FALSE(bar.update(clock.next(bar, 1)));
  EXPECT_FALSE(bar.update(clock.next(other, 2)));
  EXPECT_FALSE(bar.update(WindowSizeMsg{80, 24}));
  EXPECT_EQ(bar.shown(), rested);
  EXPECT_TRUE(bar.update(clock.next(bar, 2)));
  EXPECT_GT(bar.shown(), rested);
  EXPECT_EQ(bar.target(), 0.8);
}

TEST(ProgressBarAnimationTest, ClampsTheTarget) {
  ProgressBar bar(ColorDepth::kNone);
  FrameClock clock;
  bar.setFraction(1.5);
  EXPECT_EQ(bar.target(), 1);
  bar.setFraction(-0.2);
  EXPECT_EQ(bar.target(), 0);
  bar.setFraction(std::nan(""));
  EXPECT_EQ(bar.target(), 0);
  // At rest on its target already: the frame changes nothing and ends the animation.
  EXPECT_FALSE(bar.update(clock.next(bar, 1)));
}

TEST(ProgressBarAnimationTest, FrameCommandIsOnTheFrameGridWithTheBarsIdentityAndGeneration) {
  ProgressBar bar(ColorDepth::kNone);
  const Cmd frame = bar.setFraction(0.3);
  const auto* timer = std::get_if<TimerCommand>(&frame.kind());
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->onFrameGrid);
  const Msg msg = testing::fireTimer(frame);
  const auto* f = std::any_cast<FrameMsg>(&msg);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->id, bar.id());
  EXPECT_EQ(f->generation, 1);
}

}  // namespace
}  // namespace tui
