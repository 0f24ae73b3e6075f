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

Cmd says(std::string text) {
  return [text] { return Msg(text); };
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
  runner.run([&] {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return release; });
    return Msg(std::string("blocked"));
  });
  runner.run(says("free"));
  EXPECT_EQ(deliveries.waitFor(1)[0].first, "free");
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  EXPECT_EQ(deliveries.waitFor(2)[1].first, "blocked");
}

}  // namespace
}  // namespace tui
