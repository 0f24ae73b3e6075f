#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace drovix {

/// An unbuffered channel of upload fractions (0 to 1) between one sender and
/// the receivers that wait on it: a value passes only to a receiver that is
/// waiting at that moment. Safe to use from any number of threads.
class ProgressChannel {
 public:
  /// Hands `value` to a waiting receiver if there is one; never blocks.
  /// Returns whether a receiver took it. A closed channel takes nothing.
  bool tryOffer(double value);

  /// Blocks until a receiver has taken `value`. Returns false, without
  /// delivering, if the channel is or becomes closed first.
  bool send(double value);

  /// Blocks until a value arrives (returned) or the channel is closed (nullopt).
  std::optional<double> receive();

  /// Wakes every receiver; later receives return nullopt at once. Idempotent.
  void close();

 private:
  /// Puts `value` in the hand-over slot for one waiting receiver. Lock held.
  void handOver(double value);

  std::mutex mutex_;
  std::condition_variable changed_;
  int idleReceivers_ = 0;       // receivers waiting that no value was handed to yet
  std::optional<double> slot_;  // a value handed over, not yet picked up
  std::uint64_t pickedUp_ = 0;  // values picked up so far, for send() to wait on
  bool closed_ = false;
};

}  // namespace drovix
