#pragma once

#include <string>

#include "tui/runtime/command.h"
#include "tui/runtime/frame_interval.h"
#include "tui/style/color.h"
#include "tui/style/color_depth.h"
#include "tui/widgets/spring.h"

namespace tui {

/// One step of a progress bar's animation, for the bar with `id` while its
/// animation generation is `generation`.
struct FrameMsg {
  int id = 0;
  int generation = 0;
};

/// A one-line bar of full and empty cells whose fill glides to the fraction
/// last set, along a critically damped spring at 60 frames a second.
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

  /// Sets the fraction (clamped to 0..1) to glide to; returns the command of
  /// the next animation frame.
  Cmd setFraction(double fraction);

  /// Takes this bar's current FrameMsg: one spring step, and the next frame's
  /// command. Any other message, or a bar at rest, gives no command.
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
};

}  // namespace tui
