#pragma once

#include "tui/runtime/result.h"

namespace tui {

/// The two ends of a pipe that wakes poll.
struct WakePipe {
  int read = -1;
  int write = -1;
};

/// Makes a pipe for waking poll: both ends non-blocking (a full pipe already
/// means "wake up") and closed on exec.
Result<WakePipe> makeWakePipe();

}  // namespace tui
