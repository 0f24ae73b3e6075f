#include "tui/runtime/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/errno_text.h"

namespace tui {
namespace {

bool configure(int fd) {
  return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

Result<WakePipe> makeWakePipe() {
  int fds[2];
  if (pipe(fds) != 0) return Error{"could not create a pipe: " + support::errnoText(errno)};
  WakePipe pipe{support::UniqueFd(fds[0]), support::UniqueFd(fds[1])};
  if (configure(pipe.read.get()) && configure(pipe.write.get())) return pipe;
  return Error{"could not create a pipe: " + support::errnoText(errno)};
}

}  // namespace tui
