#pragma once

// A request to stop, passed from whoever owns a piece of work to the work
// itself, which looks at it where it can stop or registers a callback that
// wakes it where it waits. The shape of C++20's std::stop_token, which the
// libc++ of the clang releases drovix builds with does not have yet.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "support/mutex.h"

namespace support {

namespace stop_detail {

struct State {
  Mutex mutex;
  /// Written with `mutex` held, read without: a waiter asks while it holds
  /// the lock its stop callback takes.
  std::atomic<bool> stopped = false;
  std::list<std::function<void()>> callbacks GUARDED_BY(mutex);
};

}  // namespace stop_detail

/// Whether a stop was asked for. A default token is never stopped.
class StopToken {
 public:
  StopToken() = default;
  bool stopRequested() const { return state_ && state_->stopped.load(); }
  bool stopPossible() const { return state_ != nullptr; }

 private:
  friend class StopSource;
  friend class StopCallback;
  explicit StopToken(std::shared_ptr<stop_detail::State> state) : state_(std::move(state)) {}
  std::shared_ptr<stop_detail::State> state_;
};

/// Asks the work holding its tokens to stop.
class StopSource {
 public:
  StopSource() : state_(std::make_shared<stop_detail::State>()) {}
  StopToken token() const { return StopToken(state_); }
  /// Marks the tokens stopped and runs their callbacks, once.
  void requestStop() {
    MutexLock lock(state_->mutex);
    if (state_->stopped.load()) return;
    state_->stopped.store(true);
    for (const std::function<void()>& callback : state_->callbacks) callback();
  }

 private:
  std::shared_ptr<stop_detail::State> state_;
};

/// Runs `callback` when a stop is requested, or at once when it was already.
/// Once the destructor has returned, the callback is not running and never
/// will. The callback runs with the token's lock held: it must only wake the
/// work (notify, kill, shut a socket), never touch a stop token.
class StopCallback {
 public:
  StopCallback(const StopToken& token, std::function<void()> callback) : state_(token.state_) {
    if (!state_) return;
    MutexLock lock(state_->mutex);
    if (state_->stopped.load()) {
      callback();
      state_ = nullptr;
      return;
    }
    entry_ = state_->callbacks.insert(state_->callbacks.end(), std::move(callback));
  }
  ~StopCallback() {
    if (!state_) return;
    MutexLock lock(state_->mutex);
    state_->callbacks.erase(entry_);
  }
  StopCallback(const StopCallback&) = delete;
  StopCallback& operator=(const StopCallback&) = delete;

 private:
  std::shared_ptr<stop_detail::State> state_;
  std::list<std::function<void()>>::iterator entry_;
};

/// Blocks until a stop is requested on `token` or `timeout` has passed;
/// true when it was stopped.
inline bool waitForStop(const StopToken& token,
                        std::chrono::steady_clock::duration timeout = std::chrono::steady_clock::duration::max()) {
  std::mutex mutex;
  std::condition_variable woken;
  bool stopped = false;
  const StopCallback wake(token, [&] {
    std::lock_guard lock(mutex);
    stopped = true;
    woken.notify_all();
  });
  std::unique_lock lock(mutex);
  if (timeout == std::chrono::steady_clock::duration::max()) {
    woken.wait(lock, [&] { return stopped; });
    return true;
  }
  return woken.wait_for(lock, timeout, [&] { return stopped; });
}

}  // namespace support
