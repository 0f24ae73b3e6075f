#include "base/progress_channel.h"

namespace drovix {

void ProgressChannel::handOver(double value) {
  slot_ = value;
  --idleReceivers_;
  changed_.notify_all();
}

bool ProgressChannel::tryOffer(double value) {
  std::lock_guard lock(mutex_);
  if (closed_ || idleReceivers_ == 0 || slot_) return false;
  handOver(value);
  return true;
}

bool ProgressChannel::send(double value) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || (idleReceivers_ > 0 && !slot_); });
  if (closed_) return false;
  handOver(value);
  const std::uint64_t target = pickedUp_ + 1;
  // A receiver was already waiting, so the pick-up is imminent.
  changed_.wait(lock, [&] { return pickedUp_ >= target; });
  return true;
}

std::optional<double> ProgressChannel::receive() {
  std::unique_lock lock(mutex_);
  if (closed_ && !slot_) return std::nullopt;
  ++idleReceivers_;
  changed_.notify_all();  // a blocked send() may now hand over
  changed_.wait(lock, [&] { return slot_.has_value() || closed_; });
  if (!slot_) {
    --idleReceivers_;
    return std::nullopt;
  }
  const double value = *slot_;
  slot_.reset();
  ++pickedUp_;
  changed_.notify_all();
  return value;
}

void ProgressChannel::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

}  // namespace drovix
