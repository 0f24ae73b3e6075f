#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "screen/upload_screen.h"

namespace drovix::screen_testing {

/// What a command is, found without running work it would do.
enum class CmdKind { kNone, kQuit, kBatch2, kBatch3, kOther };

/// Running a batch or quit command only builds its message; other commands
/// are not run.
inline CmdKind kindOf(const tui::Cmd& cmd, bool mayRun = false) {
  if (!cmd) return CmdKind::kNone;
  if (!mayRun) return CmdKind::kOther;
  const tui::Msg msg = cmd();
  if (std::any_cast<tui::QuitMsg>(&msg)) return CmdKind::kQuit;
  if (const auto* b = std::any_cast<tui::BatchMsg>(&msg)) {
    return b->cmds.size() == 2 ? CmdKind::kBatch2 : b->cmds.size() == 3 ? CmdKind::kBatch3 : CmdKind::kOther;
  }
  return CmdKind::kOther;
}

/// A scratch directory, made the current one, with an acceptable build file
/// "good.apk" and a rejected "notes.zip".
class ScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("drovix_screen_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    std::ofstream("good.apk", std::ios::binary) << std::string("PK\x03\x04zip", 7);
    std::ofstream("notes.zip") << "PK\x03\x04";
  }
  void TearDown() override {
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

}  // namespace drovix::screen_testing
