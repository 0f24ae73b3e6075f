#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <typeinfo>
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

/// The kind of `cmd`, found by comparing the type of the function it holds
/// with those of commands made for the purpose, and for a timer by the
/// message it fires (which only makes the message); no command is run.
inline CmdKind kindOf(const tui::Cmd& cmd) {
  if (const auto* timer = cmd.target<tui::TickCommand>()) {
    const tui::Msg fired = timer->fire();
    if (std::any_cast<tui::BlinkMsg>(&fired)) return CmdKind::kBlinkTimer;
    if (std::any_cast<tui::FrameMsg>(&fired)) return CmdKind::kFrame;
    return CmdKind::kOther;
  }
  const std::type_info& type = cmd.target_type();
  if (type == tui::quit().target_type()) return CmdKind::kQuit;
  if (type == tui::TextField::startBlink().target_type()) return CmdKind::kStartBlink;
  if (type == uploadCommand("", "", nullptr).target_type()) return CmdKind::kUpload;
  if (type == waitForProgress(nullptr).target_type()) return CmdKind::kWaitForProgress;
  return CmdKind::kOther;
}

/// What `cmd` starts: nothing for no command, each command of a batch, or
/// the command itself. Only a batch's command is run: it just lists its commands.
inline CmdKinds kindsOf(const tui::Cmd& cmd) {
  if (!cmd) return {};
  const auto* batch = cmd.target<tui::BatchCommand>();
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
