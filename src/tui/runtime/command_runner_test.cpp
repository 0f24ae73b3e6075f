#include "tui/runtime/command_runner.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tui {
namespace {

/// What the runner delivered, and on which thread, in order.
class Deliveries {
 public:
  void add(const Msg& msg) {
    std::lock_guard lock(mutex_);
    got_.push_back({std::any_cast<std::string>(msg), std::this_thread::get_id()});
    arrived_.notify_all();
  }
  /// Waits until `count` messages have come; then their texts and threads.
  std::vector<std::pair<std::string, std::thread::id>> waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return got_.size() >= count; });
    return got_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::string, std::thread::id>> got_;
};

TaskCommand says(std::string text) {
  return {[text](const support::StopToken&) { return Msg(text); }};
}

TEST(CommandRunnerTest, AThreadWhoseCommandEndedRunsTheNextOne) {
  Deliveries deliveries;
  CommandRunner runner([&](Msg msg) { deliveries.add(msg); });
  runner.run(says("first"));
  deliveries.waitFor(1);
  runner.run(says("second"));
  const auto got = deliveries.waitFor(2);
  EXPECT_EQ(got[1].first, "second");
  EXPECT_EQ(got[0].second, got[1].second) << "the same thread";
}

TEST(CommandRunnerTest, ACommandThatBlocksHoldsNoOtherBack) {
  Deliveries deliveries;
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  CommandRunner runner([&](Msg msg) { deliveries.add(msg); });
  runner.run({[&](const support::StopToken&) {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return release; });
    return Msg(std::string("blocked"));
  }});
  runner.run(says("free"));
  EXPECT_EQ(deliveries.waitFor(1)[0].first, "free");
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  EXPECT_EQ(deliveries.waitFor(2)[1].first, "blocked");
}

/// A task that blocks until a stop is asked for, then says whether it saw it.
Msg waitsForTheStop(const support::StopToken& stop, bool& ended) {
  support::waitForStop(stop);
  ended = true;
  return Msg(std::string("stopped"));
}

TEST(CommandRunnerTest, DestroyingItStopsABlockedTaskAndWaitsForItsThread) {
  auto deliveries = std::make_shared<Deliveries>();
  bool ended = false;
  {
    CommandRunner runner([deliveries](Msg msg) { deliveries->add(msg); });
    runner.run({[&](const support::StopToken& stop) { return waitsForTheStop(stop, ended); }});
  }
  EXPECT_TRUE(ended) << "the task's thread was joined";
  EXPECT_EQ(deliveries->waitFor(1)[0].first, "stopped");
}

TEST(CommandRunnerTest, AStopLetsATaskThatIgnoresItGoPastTheBound) {
  auto deliveries = std::make_shared<Deliveries>();
  auto gate = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto open = std::make_shared<bool>(false);
  CommandRunner runner([deliveries](Msg msg) { deliveries->add(msg); });
  runner.run({[gate, open](const support::StopToken&) {
    std::unique_lock lock(gate->first);
    gate->second.wait(lock, [&] { return *open; });
    return Msg(std::string("let go"));
  }});
  EXPECT_FALSE(runner.stop(std::chrono::milliseconds(1)));
  runner.run({[](const support::StopToken&) { return Msg(std::string("after the stop")); }});
  {
    std::lock_guard lock(gate->first);
    *open = true;
  }
  gate->second.notify_all();
  EXPECT_EQ(deliveries->waitFor(1)[0].first, "let go") << "the task ran on, and nothing started after the stop";
}

}  // namespace
}  // namespace tui
