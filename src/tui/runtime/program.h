#pragma once

#include <chrono>
#include <string>

#include "tui/runtime/command.h"
#include "tui/runtime/result.h"

namespace tui {

/// A program of the model-update-view kind: its state lives in the object,
/// which only init and update change and view draws.
class Model {
 public:
  virtual ~Model() = default;
  /// Called once before the first frame; may change what that frame shows.
  virtual Cmd init() = 0;
  /// Reacts to one message; the runtime starts the command it returns.
  virtual Cmd update(const Msg& msg) = 0;
  /// The screen text of the current state; lines separated by line feeds.
  virtual std::string view() const = 0;
};

/// How long a key whose bytes a read cut (over SSH, under load) waits for
/// its rest before the bytes held are taken as they stand, a lone escape byte
/// as the Escape key. The bytes of one key are written together, so tens of
/// milliseconds cover a late second read; a person's Escape still acts at
/// once to the eye.
inline constexpr std::chrono::milliseconds kKeyRestWait{50};

/// Where a run reads keys and draws; -1 means the default.
struct Options {
  int input = -1;   ///< standard input, or /dev/tty when standard input is no terminal
  int output = -1;  ///< standard output
  std::chrono::milliseconds keyRestWait = kKeyRestWait;
};

/// Runs `model` on the terminal, drawing inline at the cursor's line, until
/// the quit command or SIGTERM (the final state stays in `model`). Fails with
/// what ended the run otherwise, the terminal restored. However the run
/// ends, the tasks still running are asked to stop, and waited for (up to
/// CommandRunner::kStopBound) before it returns.
Result<void> run(Model& model, const Options& options = {});

}  // namespace tui
