#pragma once

#include <chrono>

#include "tui/runtime/command.h"

namespace tui {

/// Time to flip the cursor from the cursor with `id`, sent by the blink
/// timer that was started as `generation`.
struct BlinkMsg {
  int id = 0;
  int generation = 0;
};

/// Starts a focused cursor's blinking (the message of Cursor::startBlink()).
struct StartBlinkMsg {};

/// A text cursor that blinks while focused: shown and hidden in turn, each
/// phase 530 ms. Only the newest blink timer counts, so restarting it after a
/// keystroke keeps the cursor steady while the user types.
class Cursor {
 public:
  static constexpr std::chrono::milliseconds kBlinkInterval{530};

  Cursor();

  /// The command that makes a focused cursor start blinking.
  static Cmd startBlink();

  /// Focuses the cursor and shows it; returns the restarted blink timer.
  Cmd focus();

  /// Shows the cursor and restarts the blink timer, so that it stays visible
  /// for a whole phase after it moved; returns the timer's command.
  Cmd wake();

  /// Takes this cursor's blink and start-blink messages; returns the next
  /// timer's command, or none.
  Cmd update(const Msg& msg);

  bool focused() const { return focused_; }
  bool shown() const { return shown_; }
  int id() const { return id_; }
  int generation() const { return generation_; }

 private:
  /// Starts the next generation's blink timer, which alone counts.
  Cmd restartTimer();

  int id_;
  int generation_ = 0;
  bool focused_ = false;
  bool shown_ = false;
};

}  // namespace tui
