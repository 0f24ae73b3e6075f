#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "support/mutex.h"
#include "tui/runtime/command.h"
#include "tui/runtime/result.h"
#include "tui/runtime/wake_pipe.h"

namespace tui {

/// Where task threads hand their messages to the program loop. A sender
/// waits until the loop has taken its message, so a task holds its result
/// until the program can use it; once the queue is closed, nobody waits.
/// Task threads keep the queue alive through a shared_ptr, for one that the
/// runtime let go at its end.
class MessageQueue {
 public:
  /// A new queue; fails when its wake-up pipe cannot be made.
  static Result<std::shared_ptr<MessageQueue>> create();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  /// Hands `msg` to the loop and blocks until it is taken; false when the
  /// queue is closed and the message is dropped.
  bool send(Msg msg);

  /// The oldest waiting message, releasing its sender; none when nothing waits.
  std::optional<Msg> tryTake();

  /// Readable while a message may be waiting; for poll.
  int wakeFd() const { return wake_.read.get(); }
  /// Consumes the wake-ups seen so far; call before draining with tryTake.
  void clearWake();

  /// Drops what waits and releases every sender; later sends return at once.
  void close();

 private:
  explicit MessageQueue(WakePipe wake) : wake_(std::move(wake)) {}

  support::Mutex mutex_;
  support::CondVar takenCv_;
  std::deque<Msg> waiting_ GUARDED_BY(mutex_);
  uint64_t sent_ GUARDED_BY(mutex_) = 0;   ///< tickets handed out; a sender's ticket is its position
  uint64_t taken_ GUARDED_BY(mutex_) = 0;  ///< messages taken so far
  bool closed_ GUARDED_BY(mutex_) = false;
  const WakePipe wake_;
};

}  // namespace tui
