#pragma once

#include <termios.h>

#include <string_view>

#include "support/unique_fd.h"
#include "tui/runtime/command.h"
#include "tui/runtime/result.h"

namespace tui {

/// The terminal a program runs on: where keys come from (standard input, or
/// the controlling terminal when standard input is no terminal), where frames
/// go, and the input's modes, which it puts back however the run ends.
class Terminal {
 public:
  Terminal() = default;
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  /// Chooses the input and output; `input` and `output` of -1 mean standard
  /// input (or /dev/tty) and standard output.
  Result<void> open(int input, int output);

  /// Puts the input into raw mode. Its modes are remembered the first time
  /// only: entering again after a stop keeps the ones to put back at the end.
  Result<void> enterRawMode();

  /// Puts the input's remembered modes back; does nothing the second time.
  void restoreModes();

  int input() const { return input_; }

  /// Writes all of `bytes` to the output; a failed write is dropped, as there
  /// is nowhere left to report it.
  void write(std::string_view bytes) const;

  /// The output's size, or the input's when the output is no terminal; 0×0 when unknown.
  WindowSizeMsg size() const;

 private:
  int input_ = -1;
  int output_ = -1;
  support::UniqueFd ownedInput_;  ///< the input when this opened it
  bool raw_ = false;
  bool remembered_ = false;
  termios saved_ = {};
};

}  // namespace tui
