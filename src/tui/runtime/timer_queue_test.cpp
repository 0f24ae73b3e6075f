#include "tui/runtime/timer_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tui {
namespace {

using std::chrono::milliseconds;

std::function<Msg()> says(std::string text) {
  return [text] { return Msg(text); };
}

/// The messages of every timer due at `now`, in the order they are taken.
std::vector<std::string> takeAllDue(TimerQueue& timers, TimerQueue::Clock::time_point now) {
  std::vector<std::string> fired;
  while (auto fire = timers.takeDue(now)) fired.push_back(std::any_cast<std::string>((*fire)()));
  return fired;
}

TEST(TimerQueueTest, TimersOfEqualDeadlinesFireInTheOrderTheyWereAdded) {
  const TimerQueue::Clock::time_point start{};
  TimerQueue timers;
  timers.add(start + milliseconds(20), says("later"));
  timers.add(start + milliseconds(10), says("first of two"));
  timers.add(start + milliseconds(10), says("second of two"));
  EXPECT_EQ(timers.next(), start + milliseconds(10));
  EXPECT_EQ(takeAllDue(timers, start + milliseconds(20)),
            (std::vector<std::string>{"first of two", "second of two", "later"}));
  EXPECT_EQ(timers.next(), std::nullopt);
}

TEST(TimerQueueTest, ADeadlineExactlyAtNowIsDueAndOneAfterItIsNot) {
  const TimerQueue::Clock::time_point now{milliseconds(100)};
  TimerQueue timers;
  timers.add(now + TimerQueue::Clock::duration(1), says("a tick later"));
  timers.add(now, says("now"));
  EXPECT_EQ(takeAllDue(timers, now), std::vector<std::string>{"now"});
  EXPECT_EQ(timers.next(), now + TimerQueue::Clock::duration(1));
}

TEST(TimerQueueTest, ATimerWhoseFireThrowsIsGoneAndTheOthersStay) {
  const TimerQueue::Clock::time_point start{};
  TimerQueue timers;
  timers.add(start, []() -> Msg { throw std::runtime_error("fire failed"); });
  timers.add(start, says("after"));
  auto failing = timers.takeDue(start);
  ASSERT_TRUE(failing);
  EXPECT_THROW((*failing)(), std::runtime_error);
  EXPECT_EQ(takeAllDue(timers, start), std::vector<std::string>{"after"});
}

}  // namespace
}  // namespace tui
