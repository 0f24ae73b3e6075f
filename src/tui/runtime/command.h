#pragma once

#include <any>
#include <chrono>
#include <concepts>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

#include "support/stop_token.h"
#include "tui/runtime/frame_interval.h"

namespace tui {

/// An event handed to a program's Update. Its kind is its type: test it with
/// std::any_cast<T>(&msg). An empty Msg is "no message".
using Msg = std::any;

class Cmd;

/// Ends the run: the runtime stops calling Update, draws the last frame and
/// asks every running task to stop.
struct QuitCommand {};

/// Several commands, each started at once by the runtime.
struct BatchCommand {
  std::vector<Cmd> cmds;
};

/// A timer of the runtime's own clock: once `duration` has passed, the loop
/// calls `fire` and hands its message to Update. It costs no thread, so
/// `fire` should only make the message. A timer on the frame grid fires at
/// the frame of the grid the screen is drawn on that is nearest to
/// `duration` away, so that an animation steps right before it is drawn.
struct TimerCommand {
  std::chrono::nanoseconds duration;
  std::function<Msg()> fire;
  bool onFrameGrid = false;
};

/// Work that may block (an upload, a wait for its progress, the clipboard),
/// run on a thread of the runtime's. It returns one message or none (an
/// empty Msg). When the run ends, its token asks it to stop, and the runtime
/// waits a while for its thread to end.
struct TaskCommand {
  std::function<Msg(const support::StopToken&)> run;
};

/// What a program asks the runtime to do after Init or Update: one of a few
/// kinds, told apart by type. An empty Cmd is "no command". A function is a
/// task: with a support::StopToken parameter it can see when to stop.
class Cmd {
 public:
  using Kind = std::variant<std::monostate, QuitCommand, BatchCommand, TimerCommand, TaskCommand>;

  Cmd() = default;
  Cmd(QuitCommand quit) : kind_(quit) {}
  Cmd(BatchCommand batch) : kind_(std::move(batch)) {}
  Cmd(TimerCommand timer) : kind_(std::move(timer)) {}
  Cmd(TaskCommand task) : kind_(std::move(task)) {}
  template <typename F>
  requires std::invocable<const F&, const support::StopToken&> Cmd(F task) : kind_(TaskCommand{std::move(task)}) {}
  template <typename F>
  requires(std::invocable<const F&> && !std::invocable<const F&, const support::StopToken&>) Cmd(F task)
      : kind_(TaskCommand{[task = std::move(task)](const support::StopToken&) -> Msg { return task(); }}) {}

  explicit operator bool() const { return !std::holds_alternative<std::monostate>(kind_); }
  const Kind& kind() const { return kind_; }
  Kind& kind() { return kind_; }

 private:
  Kind kind_;
};

/// The command that ends the run.
inline Cmd quit() { return QuitCommand{}; }

/// Combines commands: empty ones are dropped; none left gives no command, one
/// left gives that command itself, more give a batch command.
inline Cmd batch(std::vector<Cmd> cmds) {
  std::erase_if(cmds, [](const Cmd& c) { return !c; });
  if (cmds.empty()) return {};
  if (cmds.size() == 1) return std::move(cmds.front());
  return BatchCommand{std::move(cmds)};
}

/// A command that waits `duration` on the runtime's clock and then hands
/// Update the message of fire().
inline Cmd tick(std::chrono::nanoseconds duration, std::function<Msg()> fire) {
  return TimerCommand{duration, std::move(fire)};
}

/// A command that fires at the next frame of the draw grid and hands Update
/// the message of fire(): an animation's next step.
inline Cmd nextFrame(std::function<Msg()> fire) { return TimerCommand{kFrameInterval, std::move(fire), true}; }

/// The terminal's size, sent at start and after every change.
struct WindowSizeMsg {
  int width = 0;
  int height = 0;
};

}  // namespace tui
