#pragma once

#include <csignal>
#include <iterator>
#include <memory>
#include <vector>

#include "tui/runtime/result.h"
#include "tui/runtime/wake_pipe.h"

namespace tui {

/// While alive, catches SIGINT, SIGTERM, SIGHUP, SIGWINCH and SIGTSTP and
/// makes them readable from a pipe, so that the program loop can wait for
/// them with poll. One watch at a time per process; the previous handlers
/// come back at the end.
class SignalWatch {
 public:
  /// Installs the handlers; fails when the pipe cannot be made.
  static Result<std::unique_ptr<SignalWatch>> start();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  /// Readable when a signal was caught; for poll.
  int fd() const { return pipe_.read.get(); }

  /// The signals caught since the last call, in order of arrival.
  std::vector<int> take();

  /// Stops the process as a SIGTSTP would have, had it not been caught;
  /// returns once the process is continued (at once when job control cannot
  /// stop it, in a process group without a shell to continue it).
  void stopProcess();

 private:
  explicit SignalWatch(WakePipe pipe) : pipe_(std::move(pipe)) {}

  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP};
  const WakePipe pipe_;
  struct sigaction previous_[std::size(kSignals)] = {};
};

}  // namespace tui
