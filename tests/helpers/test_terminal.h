#pragma once

#include <sys/types.h>
#include <termios.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tui {

/// A pseudo-terminal for tests: the program under test gets its terminal
/// side, the test types into the other side and reads what was drawn.
class TestTerminal {
 public:
  TestTerminal(int width, int height);
  ~TestTerminal();
  TestTerminal(const TestTerminal&) = delete;
  TestTerminal& operator=(const TestTerminal&) = delete;

  /// The terminal side's descriptor, for a run in this process.
  int terminal() const { return slave_; }

  /// Sends `bytes` as if typed.
  void type(std::string_view bytes) const;

  /// Waits until the output holds `text` after what earlier waits consumed,
  /// and consumes the output up to its end; false when 10 s pass first, a
  /// guard against hanging rather than a measure of speed.
  bool waitFor(std::string_view text);

  /// Everything drawn so far.
  std::string output();

  /// Everything drawn, once all that the program wrote has come through;
  /// call when the program has ended.
  std::string settledOutput();

  /// Changes the size the terminal reports.
  void resize(int width, int height) const;

  /// The terminal side's modes.
  termios modes() const;

  /// Starts `program` in a new session whose controlling terminal is this
  /// one, with standard output here and standard error into `stderrPath`.
  /// With `stdinNotATerminal`, standard input is /dev/null; with
  /// `noControllingTerminal`, the session has none.
  pid_t spawn(const std::string& program, const std::string& stderrPath, bool stdinNotATerminal = false,
              bool noControllingTerminal = false) const;

 private:
  void readLoop();

  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
  std::mutex mutex_;
  std::condition_variable grew_;
  std::string output_;
  size_t consumed_ = 0;
  bool closed_ = false;
  int stopPipe_[2] = {-1, -1};
  std::thread reader_;
};

/// True when two sets of terminal modes are the same.
bool sameModes(const termios& a, const termios& b);

/// Waits for the child `pid` to end and returns its exit status, or -1 when
/// it does not end within 10 s (it is then killed).
int waitExit(pid_t pid);

}  // namespace tui
