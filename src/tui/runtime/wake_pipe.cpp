#include "tui/runtime/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tui/runtime/errno_text.h"

namespace tui {
namespace {

bool configure(int fd) {
  return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

Result<WakePipe> makeWakePipe() {
  int fds[2];
  if (pipe(fds) != 0) return Error{"could not create a pipe: " + errnoText(errno)};
  if (configure(fds[0]) && configure(fds[1])) return WakePipe{fds[0], fds[1]};
  const int err = errno;
  close(fds[0]);
  close(fds[1]);
  return Error{"could not create a pipe: " + errnoText(err)};
}

}  // namespace tui
