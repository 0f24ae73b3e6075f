#include "base/progress_channel.h"

namespace drovix {

void ProgressChannel::handOver(double value) {
  slot_ = value;
  --idleReceivers_;
  changed_.notifyAll();
}

void ProgressChannel::wakeAll() {
  support::MutexLock lock(mutex_);
  changed_.notifyAll();
}

bool ProgressChannel::tryOffer(double value) {
  support::MutexLock lock(mutex_);
  if (closed_ || idleReceivers_ == 0 || slot_) return false;
  handOver(value);
  return true;
}

bool ProgressChannel::send(double value, const support::StopToken& stop) {
  const support::StopCallback wake(stop, [this] { wakeAll(); });
  support::MutexLock lock(mutex_);
  while (!closed_ && !stop.stopRequested() && (idleReceivers_ == 0 || slot_)) changed_.wait(mutex_);
  if (closed_ || (idleReceivers_ == 0 || slot_)) return false;
  handOver(value);
  const std::uint64_t target = pickedUp_ + 1;
  // A receiver was already waiting, so the pick-up is imminent.
  while (pickedUp_ < target) changed_.wait(mutex_);
  return true;
}

std::optional<double> ProgressChannel::receive(const support::StopToken& stop) {
  const support::StopCallback wake(stop, [this] { wakeAll(); });
  support::MutexLock lock(mutex_);
  if (closed_ && !slot_) return std::nullopt;
  ++idleReceivers_;
  changed_.notifyAll();  // a blocked send() may now hand over
  while (!slot_ && !closed_ && !stop.stopRequested()) changed_.wait(mutex_);
  if (!slot_) {
    --idleReceivers_;
    return std::nullopt;
  }
  const double value = *slot_;
  slot_.reset();
  ++pickedUp_;
  changed_.notifyAll();
  return value;
}

void ProgressChannel::close() {
  support::MutexLock lock(mutex_);
  closed_ = true;
  changed_.notifyAll();
}

}  // namespace drovix
