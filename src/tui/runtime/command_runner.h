#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "support/mutex.h"
#include "support/stop_token.h"
#include "tui/runtime/command.h"

namespace tui {

/// Runs tasks, the commands that block (an upload, a wait for its progress,
/// the clipboard), on threads it owns: a thread whose task has ended waits
/// for the next one instead of ending, so a stream of short waits, one per
/// progress value, costs one thread rather than one each. A task never waits
/// for a free thread: when none is free, another starts. Every task gets the
/// runner's stop token; stopping asks them all to stop and waits for their
/// threads.
class CommandRunner {
 public:
  /// `deliver` is called on the task's thread with each task's message.
  explicit CommandRunner(std::function<void(Msg)> deliver);
  /// Stops the tasks and waits for them as stop() does, unless stop() ran.
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  /// Runs `task` on a free thread, or a new one; after stop(), not at all.
  void run(TaskCommand task);

  /// How long stop() waits, unless told otherwise, for tasks to see the stop.
  static constexpr std::chrono::seconds kStopBound{3};

  /// Asks every task to stop (their tokens say so, their stop callbacks run)
  /// and starts no more; returns at once.
  void requestStop();
  /// requestStop(), then waits up to `bound` for every thread to end and
  /// joins them; true when all did. A thread whose task ignores the stop is
  /// let go past the bound (its late message is still delivered), so that
  /// a stuck task cannot hold the program's end.
  bool stop(std::chrono::nanoseconds bound = kStopBound);

 private:
  struct Shared {
    support::Mutex mutex;
    support::CondVar wake;                           ///< a job was promised, or the runner stops
    support::CondVar ended;                          ///< a thread ended
    std::deque<TaskCommand> jobs GUARDED_BY(mutex);  ///< each promised to one of the idle threads
    int idle GUARDED_BY(mutex) = 0;                  ///< threads waiting that no job is promised to yet
    int running GUARDED_BY(mutex) = 0;               ///< threads not ended yet
    bool stopping GUARDED_BY(mutex) = false;
    support::StopSource stop;
    std::function<void(Msg)> deliver;
  };
  static void work(const std::shared_ptr<Shared>& shared, TaskCommand job);

  const std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;  ///< used by the owner's thread only
  bool stopped_ = false;
};

}  // namespace tui
