#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

#include "screen/commands.h"
#include "screen/upload_screen.h"
#include "test_helpers.h"
#include "tui/widgets/cursor.h"
#include "tui/widgets/progress_bar.h"

namespace drovix::screen_testing {

/// What a command is, told by the function that made it.
enum class CmdKind {
  kQuit,             ///< tui::quit
  kBlinkTimer,       ///< the field's blink timer, restarted by focusing or editing it
  kStartBlink,       ///< TextField::startBlink
  kUpload,           ///< uploadCommand
  kWaitForProgress,  ///< waitForProgress, waitForMoreProgress
  kFrame,            ///< the progress bar's next animation frame
  kOther,            ///< none of these
};

using CmdKinds = std::vector<CmdKind>;

/// A kind's name, for the messages of failed expectations.
inline void PrintTo(CmdKind kind, std::ostream* os) {
  constexpr const char* kNames[] = {"quit",  "blink timer", "start blink", "upload", "wait for progress",
                                    "frame", "other"};
  *os << kNames[static_cast<int>(kind)];
}

/// The type of the function a task holds; none for another command.
inline const std::type_info& taskType(const tui::Cmd& cmd) {
  const auto* task = std::get_if<tui::TaskCommand>(&cmd.kind());
  return task ? task->run.target_type() : typeid(void);
}

/// The kind of `cmd`: a quit by its kind; a timer by the message it fires
/// (which only makes the message); a task by the type of its function,
/// compared with those of tasks made for the purpose. No task is run.
inline CmdKind kindOf(const tui::Cmd& cmd) {
  if (std::holds_alternative<tui::QuitCommand>(cmd.kind())) return CmdKind::kQuit;
  if (const auto* timer = std::get_if<tui::TimerCommand>(&cmd.kind())) {
    const tui::Msg fired = timer->fire();
    if (std::any_cast<tui::BlinkMsg>(&fired)) return CmdKind::kBlinkTimer;
    if (std::any_cast<tui::FrameMsg>(&fired)) return CmdKind::kFrame;
    return CmdKind::kOther;
  }
  const std::type_info& type = taskType(cmd);
  if (type == typeid(void)) return CmdKind::kOther;
  if (type == taskType(tui::TextField::startBlink())) return CmdKind::kStartBlink;
  if (type == taskType(uploadCommand("", "", {}, nullptr))) return CmdKind::kUpload;
  if (type == taskType(waitForProgress(nullptr))) return CmdKind::kWaitForProgress;
  return CmdKind::kOther;
}

/// What `cmd` starts: nothing for no command, each command of a batch, or
/// the command itself.
inline CmdKinds kindsOf(const tui::Cmd& cmd) {
  if (!cmd) return {};
  const auto* batch = std::get_if<tui::BatchCommand>(&cmd.kind());
  if (!batch) return {kindOf(cmd)};
  CmdKinds kinds;
  for (const tui::Cmd& each : batch->cmds) kinds.push_back(kindOf(each));
  return kinds;
}

/// A scratch directory, made the current one, with an acceptable build file
/// "good.apk" and a rejected "notes.zip".
class ScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::current_path(dir_.path());
    drovix::test_support::writeFile("good.apk", std::string("PK\x03\x04zip", 7));
    drovix::test_support::writeFile("notes.zip", "PK\x03\x04");
  }
  // Out of the directory before it is removed.
  void TearDown() override { std::filesystem::current_path(std::filesystem::temp_directory_path()); }

  drovix::test_support::ScratchDirectory dir_{"drovix-screen-"};
};

}  // namespace drovix::screen_testing
