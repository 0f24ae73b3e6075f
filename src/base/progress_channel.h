#pragma once

#include <cstdint>
#include <optional>

#include "support/mutex.h"
#include "support/stop_token.h"

namespace drovix {

/// An unbuffered channel of upload fractions (0 to 1) between one sender and
/// the receivers that wait on it: a value passes only to a receiver that is
/// waiting at that moment. Safe to use from any number of threads. A wait
/// given a stop token also ends when a stop is asked for.
class ProgressChannel {
 public:
  /// Hands `value` to a waiting receiver if there is one; never blocks.
  /// Returns whether a receiver took it. A closed channel takes nothing.
  bool tryOffer(double value);

  /// Blocks until a receiver has taken `value`. Returns false, without
  /// delivering, if the channel is or becomes closed first, or `stop` is
  /// asked for before a receiver came.
  bool send(double value, const support::StopToken& stop = {});

  /// Blocks until a value arrives (returned), or the channel is closed or
  /// `stop` asked for (nullopt).
  std::optional<double> receive(const support::StopToken& stop = {});

  /// Wakes every receiver; later receives return nullopt at once. Idempotent.
  void close();

 private:
  /// Puts `value` in the hand-over slot for one waiting receiver.
  void handOver(double value) REQUIRES(mutex_);
  /// Wakes every waiter, to look at its stop token.
  void wakeAll();

  support::Mutex mutex_;
  support::CondVar changed_;
  int idleReceivers_ GUARDED_BY(mutex_) = 0;       // receivers waiting that no value was handed to yet
  std::optional<double> slot_ GUARDED_BY(mutex_);  // a value handed over, not yet picked up
  std::uint64_t pickedUp_ GUARDED_BY(mutex_) = 0;  // values picked up so far, for send() to wait on
  bool closed_ GUARDED_BY(mutex_) = false;
};

}  // namespace drovix
