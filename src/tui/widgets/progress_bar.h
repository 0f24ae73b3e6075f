#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "tui/runtime/command.h"
#include "tui/runtime/frame_interval.h"
#include "tui/style/color.h"
#include "tui/style/color_depth.h"
#include "tui/widgets/spring.h"

namespace tui {

/// One step of a progress bar's animation, for the bar with `id` in its
/// animation `generation`, at the time `at` the frame came.
struct FrameMsg {
  int id = 0;
  int generation = 0;
  std::chrono::steady_clock::time_point at;
};

/// A one-line bar of full and empty cells whose fill glides to the fraction
/// last set, along a critically damped spring stepped at each frame by the
/// time since the last one. One animation runs at a time, from the first
/// value that moves the bar until it rests: later values only move its
/// target, so a bar fed faster than it is drawn keeps gliding.
class ProgressBar {
 public:
  /// A bar of 40 cells at rest at 0, filled along a ramp from #5A56E0 to
  /// #EE6FF8, drawn at `depth` for its whole life.
  explicit ProgressBar(ColorDepth depth);

  /// Colours the full cells along a ramp from `first` (leftmost cell) to
  /// `last` (rightmost cell), spread over the whole bar.
  ProgressBar& setRamp(Rgb first, Rgb last);
  /// The number of cells of the bar.
  ProgressBar& setWidth(int cells);

  /// Sets the fraction (clamped to 0..1) to glide to. A bar at rest starts a
  /// new animation generation and returns the command of its first frame;
  /// a gliding one returns none, its next frame already on the way.
  Cmd setFraction(double fraction);

  /// Takes this bar's FrameMsg of the running generation: one spring step by
  /// the time since its last frame (a frame interval for the first), and the
  /// next frame's command. Any other message gives no command; so does a
  /// frame that finds the bar at rest, which ends the generation.
  Cmd update(const Msg& msg);

  /// The bar's line for the fraction it shows now.
  std::string view() const { return viewAs(shown()); }
  /// The bar's line for `fraction`, whatever the animation shows.
  std::string viewAs(double fraction) const;

  double shown() const { return state_.position; }
  double velocity() const { return state_.velocity; }
  double target() const { return target_; }
  int id() const { return id_; }
  /// Close enough to the target and not moving up: no more frames needed.
  bool atRest() const;

 private:
  Cmd frameCommand() const;

  ColorDepth depth_;
  int id_;
  int generation_ = 0;
  int width_ = 40;
  Rgb first_{0x5a, 0x56, 0xe0};
  Rgb last_{0xee, 0x6f, 0xf8};
  Spring spring_;
  Spring::State state_;
  double target_ = 0;
  bool gliding_ = false;                                            ///< a frame of generation_ is on the way
  std::optional<std::chrono::steady_clock::time_point> lastFrame_;  ///< of this generation
};

}  // namespace tui
