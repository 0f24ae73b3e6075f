#include "tui/runtime/signal_watch.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tui {
namespace {

/// The pipe the handler writes to; a handler can reach nothing else safely.
std::atomic<int> gWriteFd{-1};

void onSignal(int sig) {
  const int saved = errno;
  const int fd = gWriteFd.load();
  if (fd >= 0) {
    const auto b = static_cast<unsigned char>(sig);
    (void)!write(fd, &b, 1);
  }
  errno = saved;
}

}  // namespace

Result<std::unique_ptr<SignalWatch>> SignalWatch::start() {
  Result<WakePipe> pipe = makeWakePipe();
  if (!pipe.ok()) return Error{pipe.error()};
  std::unique_ptr<SignalWatch> watch(new SignalWatch(std::move(*pipe)));
  gWriteFd.store(watch->pipe_.write.get());
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &watch->previous_[i]);
  return watch;
}

SignalWatch::~SignalWatch() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  gWriteFd.store(-1);
}

void SignalWatch::stopProcess() {
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours = {};
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

std::vector<int> SignalWatch::take() {
  std::vector<int> caught;
  unsigned char buf[64];
  ssize_t n;
  while ((n = read(pipe_.read.get(), buf, sizeof buf)) > 0) caught.insert(caught.end(), buf, buf + n);
  return caught;
}

}  // namespace tui
