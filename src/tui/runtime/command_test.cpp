#include "tui/runtime/command.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "command_testing.h"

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
  EXPECT_EQ(std::any_cast<std::string>(testing::runTask(cmd)), "only") << "wrapped in a batch";
}

TEST(BatchTest, OfSeveralCommandsKeepsAllButTheNonesInOrder) {
  const Cmd cmd = batch({says("a"), Cmd{}, says("b"), quit()});
  const auto* b = std::get_if<BatchCommand>(&cmd.kind());
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->cmds.size(), 3u);
  EXPECT_EQ(std::any_cast<std::string>(testing::runTask(b->cmds[0])), "a");
  EXPECT_EQ(std::any_cast<std::string>(testing::runTask(b->cmds[1])), "b");
  EXPECT_TRUE(std::holds_alternative<QuitCommand>(b->cmds[2].kind()));
}

TEST(CmdTest, AFunctionIsATaskThatMaySeeTheStop) {
  const Cmd plain = says("plain");
  EXPECT_EQ(std::any_cast<std::string>(testing::runTask(plain)), "plain");
  const Cmd watching = [](const support::StopToken& stop) { return Msg(stop.stopRequested()); };
  support::StopSource source;
  EXPECT_FALSE(std::any_cast<bool>(testing::runTask(watching, source.token())));
  source.requestStop();
  EXPECT_TRUE(std::any_cast<bool>(testing::runTask(watching, source.token())));
}

TEST(TickTest, IsATimerOfTheRuntimesClockWithItsDurationAndMessage) {
  const Cmd cmd = tick(std::chrono::milliseconds(20), [] { return Msg(std::string("fired")); });
  const auto* timer = std::get_if<TimerCommand>(&cmd.kind());
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->duration, std::chrono::milliseconds(20));
  EXPECT_EQ(std::any_cast<std::string>(timer->fire()), "fired");
}

}  // namespace
}  // namespace tui
