#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "tui/runtime/command.h"

namespace tui {

/// Runs commands that block (an upload, a wait for its progress, the
/// clipboard) on threads it keeps: a thread whose command has ended waits
/// for the next one instead of ending, so a stream of short waits, one per
/// progress value, costs one thread rather than one each. A command never
/// waits for a free thread: when none is free, another starts.
class CommandRunner {
 public:
  /// `deliver` is called on the command's thread with each command's message.
  explicit CommandRunner(std::function<void(Msg)> deliver);
  /// Idle threads end; a thread still running a command ends after it, its
  /// message delivered as any other (threads are detached: the run may end
  /// while a command still blocks).
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  /// Runs `job` on a free thread, or a new one.
  void run(Cmd job);

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Cmd> jobs;  ///< each promised to one of the idle threads
    int idle = 0;          ///< threads waiting that no job is promised to yet
    bool closing = false;
    std::function<void(Msg)> deliver;
  };
  static void work(const std::shared_ptr<Shared>& shared, Cmd job);

  std::shared_ptr<Shared> shared_;
};

}  // namespace tui
