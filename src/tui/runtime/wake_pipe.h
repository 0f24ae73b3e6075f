#pragma once

namespace tui {

/// Makes a pipe for waking poll: both ends non-blocking (a full pipe already
/// means "wake up") and closed on exec. False with errno set on failure.
bool makeWakePipe(int fds[2]);

}  // namespace tui
