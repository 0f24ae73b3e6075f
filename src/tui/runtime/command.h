#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tui {

/// An event handed to a program's Update. Its kind is its type: test it with
/// std::any_cast<T>(&msg). An empty Msg is "no message".
using Msg = std::any;

/// A deferred action run on a background thread; it returns one message or
/// none (an empty Msg). An empty Cmd is "no command".
using Cmd = std::function<Msg()>;

/// The message of the quit command; taken by the runtime, never handed to Update.
struct QuitMsg {};

/// The message of a batch command; the runtime starts each command at once.
struct BatchMsg {
  std::vector<Cmd> cmds;
};

/// What quit() makes: the runtime ends the run when it gets it, without a
/// thread; run directly, it gives the quit message.
struct QuitCommand {
  Msg operator()() const { return QuitMsg{}; }
};

/// What batch() makes of several commands: the runtime starts each at once,
/// without a thread for the batch; run directly, it lists them.
struct BatchCommand {
  std::vector<Cmd> cmds;
  Msg operator()() const { return BatchMsg{cmds}; }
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

/// The terminal's size, sent at start and after every change.
struct WindowSizeMsg {
  int width = 0;
  int height = 0;
};

/// What tick() makes: the runtime keeps it in its own clock and calls
/// `fire` on its loop once `duration` has passed, so a timer costs no
/// thread; run directly, it sleeps and then fires.
struct TickCommand {
  std::chrono::nanoseconds duration;
  std::function<Msg()> fire;
  Msg operator()() const {
    std::this_thread::sleep_for(duration);
    return fire();
  }
};

/// A command that waits `duration` and then returns fire(); `fire` should
/// only make the message, since the runtime calls it on its loop.
inline Cmd tick(std::chrono::nanoseconds duration, std::function<Msg()> fire) {
  return TickCommand{duration, std::move(fire)};
}

}  // namespace tui
