#include "tui/runtime/command_runner.h"

namespace tui {

CommandRunner::CommandRunner(std::function<void(Msg)> deliver) : shared_(std::make_shared<Shared>()) {
  shared_->deliver = std::move(deliver);
}

CommandRunner::~CommandRunner() {
  if (!stopped_) stop();
}

void CommandRunner::run(TaskCommand task) {
  {
    support::MutexLock lock(shared_->mutex);
    if (shared_->stopping) return;
    if (shared_->idle > 0) {
      --shared_->idle;
      shared_->jobs.push_back(std::move(task));
      shared_->wake.notifyOne();
      return;
    }
    ++shared_->running;
  }
  threads_.emplace_back(&CommandRunner::work, shared_, std::move(task));
}

void CommandRunner::requestStop() {
  {
    support::MutexLock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->wake.notifyAll();
  }
  // Outside the runner's lock: a task's stop callback may wait for its own.
  shared_->stop.requestStop();
}

bool CommandRunner::stop(std::chrono::nanoseconds bound) {
  requestStop();
  stopped_ = true;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  bool allEnded = true;
  {
    support::MutexLock lock(shared_->mutex);
    while (shared_->running > 0 && allEnded) allEnded = shared_->ended.waitUntil(shared_->mutex, deadline);
    allEnded = shared_->running == 0;
  }
  for (std::thread& thread : threads_) {
    if (allEnded) {
      thread.join();
    } else {
      thread.detach();  // it keeps `shared_` alive until it ends
    }
  }
  threads_.clear();
  return allEnded;
}

void CommandRunner::work(const std::shared_ptr<Shared>& shared, TaskCommand job) {
  for (;;) {
    Msg msg = job.run(shared->stop.token());
    {
      // Counted as free before its message goes out, so that the task the
      // message leads to (the next wait for progress) finds this thread.
      support::MutexLock lock(shared->mutex);
      ++shared->idle;
    }
    if (msg.has_value()) shared->deliver(std::move(msg));
    support::MutexLock lock(shared->mutex);
    while (!shared->stopping && shared->jobs.empty()) shared->wake.wait(shared->mutex);
    if (shared->jobs.empty()) {
      --shared->idle;
      --shared->running;
      shared->ended.notifyAll();
      return;
    }
    job = std::move(shared->jobs.front());
    shared->jobs.pop_front();
  }
}

}  // namespace tui
