#pragma once

// Runs what a command holds the way the runtime would, on the test's thread,
// so that a test can look at the message without a program loop.

#include <gtest/gtest.h>

#include <variant>

#include "support/stop_token.h"
#include "tui/runtime/command.h"

namespace tui::testing {

/// The message of `cmd`'s task, run here with `stop`; none (and a failed
/// expectation) when `cmd` is no task.
inline Msg runTask(const Cmd& cmd, const support::StopToken& stop = {}) {
  const auto* task = std::get_if<TaskCommand>(&cmd.kind());
  EXPECT_NE(task, nullptr) << "a task";
  return task ? task->run(stop) : Msg();
}

/// The message of `cmd`'s timer, fired at once; none (and a failed
/// expectation) when `cmd` is no timer.
inline Msg fireTimer(const Cmd& cmd) {
  const auto* timer = std::get_if<TimerCommand>(&cmd.kind());
  EXPECT_NE(timer, nullptr) << "a timer of the runtime's clock";
  return timer ? timer->fire() : Msg();
}

}  // namespace tui::testing
