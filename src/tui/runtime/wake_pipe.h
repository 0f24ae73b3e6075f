#pragma once

#include "support/unique_fd.h"
#include "tui/runtime/result.h"

namespace tui {

/// The two ends of a pipe that wakes poll, closed with it.
struct WakePipe {
  support::UniqueFd read;
  support::UniqueFd write;
};

/// Makes a pipe for waking poll: both ends non-blocking (a full pipe already
/// means "wake up") and closed on exec.
Result<WakePipe> makeWakePipe();

}  // namespace tui
