#include "tui/runtime/command_runner.h"

#include <thread>

namespace tui {

CommandRunner::CommandRunner(std::function<void(Msg)> deliver) : shared_(std::make_shared<Shared>()) {
  shared_->deliver = std::move(deliver);
}

CommandRunner::~CommandRunner() {
  std::lock_guard lock(shared_->mutex);
  shared_->closing = true;
  shared_->wake.notify_all();
}

void CommandRunner::run(Cmd job) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->idle > 0) {
      --shared_->idle;
      shared_->jobs.push_back(std::move(job));
      shared_->wake.notify_one();
      return;
    }
  }
  std::thread(&CommandRunner::work, shared_, std::move(job)).detach();
}

void CommandRunner::work(const std::shared_ptr<Shared>& shared, Cmd job) {
  for (;;) {
    Msg msg = job();
    {
      // Counted as free before its message goes out, so that the command
      // the message leads to (the next wait for progress) finds this thread.
      std::lock_guard lock(shared->mutex);
      ++shared->idle;
    }
    if (msg.has_value()) shared->deliver(std::move(msg));
    std::unique_lock lock(shared->mutex);
    shared->wake.wait(lock, [&] { return shared->closing || !shared->jobs.empty(); });
    if (shared->jobs.empty()) {
      --shared->idle;
      return;
    }
    job = std::move(shared->jobs.front());
    shared->jobs.pop_front();
  }
}

}  // namespace tui
