#include "tui/runtime/message_queue.h"

#include <unistd.h>

namespace tui {

Result<std::shared_ptr<MessageQueue>> MessageQueue::create() {
  Result<WakePipe> pipe = makeWakePipe();
  if (!pipe.ok()) return Error{pipe.error()};
  return std::shared_ptr<MessageQueue>(new MessageQueue(std::move(*pipe)));
}

bool MessageQueue::send(Msg msg) {
  support::MutexLock lock(mutex_);
  if (closed_) return false;
  const uint64_t ticket = sent_++;
  waiting_.push_back(std::move(msg));
  const char wake = 0;
  (void)!write(wake_.write.get(), &wake, 1);
  while (!closed_ && taken_ <= ticket) takenCv_.wait(mutex_);
  return taken_ > ticket;
}

std::optional<Msg> MessageQueue::tryTake() {
  support::MutexLock lock(mutex_);
  if (waiting_.empty()) return std::nullopt;
  Msg msg = std::move(waiting_.front());
  waiting_.pop_front();
  ++taken_;
  takenCv_.notifyAll();
  return msg;
}

void MessageQueue::clearWake() {
  char buf[256];
  while (read(wake_.read.get(), buf, sizeof buf) > 0) {
  }
}

void MessageQueue::close() {
  support::MutexLock lock(mutex_);
  closed_ = true;
  waiting_.clear();
  takenCv_.notifyAll();
}

}  // namespace tui
