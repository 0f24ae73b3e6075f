#pragma once

#include <any>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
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

/// The command that ends the run.
inline Cmd quit() {
  return [] { return Msg(QuitMsg{}); };
}

/// Combines commands: empty ones are dropped; none left gives no command, one
/// left gives that command itself, more give a batch command.
inline Cmd batch(std::vector<Cmd> cmds) {
  std::erase_if(cmds, [](const Cmd& c) { return !c; });
  if (cmds.empty()) return {};
  if (cmds.size() == 1) return std::move(cmds.front());
  return [cmds = std::move(cmds)] { return Msg(BatchMsg{cmds}); };
}

/// The terminal's size, sent at start and after every change.
struct WindowSizeMsg {
  int width = 0;
  int height = 0;
};

/// A wait that another thread can cut short. Shared between the command that
/// waits and the widget that may cancel it.
class CancellableWait {
 public:
  /// Blocks for `duration`; returns true when it passed, false when cancelled.
  bool waitFor(std::chrono::nanoseconds duration) {
    std::unique_lock lock(mutex_);
    return !cancelledCv_.wait_for(lock, duration, [&] { return cancelled_; });
  }
  void cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    cancelledCv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cancelledCv_;
  bool cancelled_ = false;
};

/// A command that waits `duration` and then returns fire().
inline Cmd tick(std::chrono::nanoseconds duration, std::function<Msg()> fire) {
  return [duration, fire = std::move(fire)] {
    std::this_thread::sleep_for(duration);
    return fire();
  };
}

}  // namespace tui
