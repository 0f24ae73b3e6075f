#include "tui/runtime/command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tui {
namespace {

Cmd says(std::string text) {
  return [text] { return Msg(text); };
}

TEST(BatchTest, OfNothingButNonesIsNoCommand) {
  EXPECT_FALSE(batch({}));
  EXPECT_FALSE(batch({Cmd{}, Cmd{}}));
}

TEST(BatchTest, OfOneCommandIsThatCommandItself) {
  const Cmd cmd = batch({Cmd{}, says("only"), Cmd{}});
  ASSERT_TRUE(cmd);
  const Msg msg = cmd();
  ASSERT_NE(std::any_cast<std::string>(&msg), nullptr) << "wrapped in a batch";
  EXPECT_EQ(std::any_cast<std::string>(msg), "only");
}

TEST(BatchTest, OfSeveralCommandsHandsAllButTheNonesToTheRuntime) {
  const Cmd cmd = batch({says("a"), Cmd{}, says("b"), says("c")});
  ASSERT_TRUE(cmd);
  const Msg msg = cmd();
  const auto* b = std::any_cast<BatchMsg>(&msg);
  ASSERT_NE(b, nullptr);
  std::vector<std::string> got;
  for (const Cmd& c : b->cmds) got.push_back(std::any_cast<std::string>(c()));
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(QuitTest, GivesTheQuitMessage) {
  const Msg msg = quit()();
  EXPECT_NE(std::any_cast<QuitMsg>(&msg), nullptr);
}

TEST(TickTest, GivesItsMessageAfterTheDuration) {
  const auto duration = std::chrono::milliseconds(20);
  const auto start = std::chrono::steady_clock::now();
  const Msg msg = tick(duration, [] { return Msg(std::string("fired")); })();
  EXPECT_GE(std::chrono::steady_clock::now() - start, duration);
  EXPECT_EQ(std::any_cast<std::string>(msg), "fired");
}

}  // namespace
}  // namespace tui
