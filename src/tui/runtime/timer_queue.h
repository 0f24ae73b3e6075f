#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <vector>

#include "tui/runtime/command.h"

namespace tui {

/// The program loop's timers: what each fires, by deadline; timers with the
/// same deadline fire in the order they were added.
class TimerQueue {
 public:
  using Clock = std::chrono::steady_clock;

  void add(Clock::time_point deadline, std::function<Msg()> fire) {
    timers_.push({deadline, next_++, std::move(fire)});
  }
  /// The earliest deadline, or none when no timer is set.
  std::optional<Clock::time_point> next() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.top().deadline;
  }
  /// Takes the earliest timer if its deadline is at or before `now`.
  std::optional<std::function<Msg()>> takeDue(Clock::time_point now) {
    if (timers_.empty() || timers_.top().deadline > now) return std::nullopt;
    std::function<Msg()> fire = timers_.top().fire;
    timers_.pop();
    return fire;
  }

 private:
  struct Timer {
    Clock::time_point deadline;
    std::uint64_t order;
    std::function<Msg()> fire;
    /// priority_queue keeps the greatest on top: the latest counts as least.
    bool operator<(const Timer& other) const {
      return deadline != other.deadline ? deadline > other.deadline : order > other.order;
    }
  };
  std::priority_queue<Timer> timers_;
  std::uint64_t next_ = 0;
};

}  // namespace tui
