#include "tui/runtime/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tui {
namespace {

bool configure(int fd) {
  return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

bool makeWakePipe(int fds[2]) {
  if (pipe(fds) != 0) return false;
  if (configure(fds[0]) && configure(fds[1])) return true;
  const int err = errno;
  close(fds[0]);
  close(fds[1]);
  errno = err;
  return false;
}

}  // namespace tui
