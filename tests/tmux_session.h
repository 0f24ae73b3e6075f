#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_helpers.h"

namespace drovix::test_support {

/// A real terminal: a tmux server of its own, on a socket in a scratch
/// directory of its own, running one program in a pane, with keys sent as a
/// person would type them and the screen read back.
class TmuxSession {
 public:
  /// Starts `program args...` with exactly the environment `env` in a pane of
  /// `width` x `height` cells.
  TmuxSession(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, int width = 100, int height = 30);
  ~TmuxSession();

  /// Types `text` literally.
  void type(const std::string& text);
  /// Presses a named key: "Enter", "Escape", "C-c", "BSpace"...
  void press(const std::string& key);

  /// Makes the window `width` x `height` cells, as a person dragging its edge.
  void resize(int width, int height);

  /// The pane's text; with `escapes`, its colours and attributes as SGR codes.
  std::string screen(bool escapes = false) const;
  /// Waits up to `timeout` for the screen to hold `text`.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(15),
               bool escapes = false) const;
  /// Waits up to `timeout` for `holds` to be true of the screen.
  bool waitUntil(const std::function<bool(const std::string& screen)>& holds,
                 std::chrono::milliseconds timeout = std::chrono::seconds(15), bool escapes = false) const;
  /// Waits for the program's end; its exit status, or -1 after `timeout`.
  int waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
  /// The program's process id.
  int pid() const;
  /// Whether the terminal shows its cursor.
  bool cursorVisible() const;
  /// The terminal's modes as `stty -a` prints them.
  std::string modes() const;

 private:
  std::string tmux(const std::string& arguments) const;

  ScratchDirectory dir_{"drovix-tmux-"};
  std::string socket_;
  std::string statusFile_;
  std::string pidFile_;
};

}  // namespace drovix::test_support
