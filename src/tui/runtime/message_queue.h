#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "tui/runtime/command.h"
#include "tui/runtime/result.h"
#include "tui/runtime/wake_pipe.h"

namespace tui {

/// Where command threads hand their messages to the program loop. A sender
/// waits until the loop has taken its message, so a command holds its result
/// until the program can use it. Command threads keep the queue alive through
/// a shared_ptr: it outlives the run when they finish after it.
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

  std::mutex mutex_;
  std::condition_variable takenCv_;
  std::deque<Msg> waiting_;
  uint64_t sent_ = 0;   ///< tickets handed out; a sender's ticket is its position
  uint64_t taken_ = 0;  ///< messages taken so far
  bool closed_ = false;
  const WakePipe wake_;
};

}  // namespace tui
