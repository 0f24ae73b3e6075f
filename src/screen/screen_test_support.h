#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "screen/model.h"
#include "tui/runtime/key.h"

namespace drovix::screen_testing {

/// What a command is, found without running work it would do.
enum class CmdKind { None, Quit, Batch2, Batch3, Other };

/// Running a batch or quit command only builds its message; other commands
/// are not run.
inline CmdKind kindOf(const tui::Cmd& cmd, bool mayRun = false) {
  if (!cmd) return CmdKind::None;
  if (!mayRun) return CmdKind::Other;
  const tui::Msg msg = cmd();
  if (std::any_cast<tui::QuitMsg>(&msg)) return CmdKind::Quit;
  if (const auto* b = std::any_cast<tui::BatchMsg>(&msg)) {
    return b->cmds.size() == 2 ? CmdKind::Batch2 : b->cmds.size() == 3 ? CmdKind::Batch3 : CmdKind::Other;
  }
  return CmdKind::Other;
}

inline tui::KeyMsg key(const std::string& type, bool alt = false) { return tui::KeyMsg{type, "", alt, false}; }
inline tui::KeyMsg typed(const std::string& text) { return tui::KeyMsg{"runes", text, false, false}; }
inline tui::KeyMsg pasted(const std::string& text) { return tui::KeyMsg{"runes", text, false, true}; }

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
