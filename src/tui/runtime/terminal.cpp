#include "tui/runtime/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "support/errno_text.h"
#include "support/write_all.h"

namespace tui {

Terminal::~Terminal() { restoreModes(); }

Result<void> Terminal::open(int input, int output) {
  output_ = output >= 0 ? output : STDOUT_FILENO;
  if (input >= 0) {
    input_ = input;
  } else if (isatty(STDIN_FILENO)) {
    input_ = STDIN_FILENO;
  } else {
    // The controlling terminal, or none to read keys from.
    ownedInput_.reset(::open("/dev/tty", O_RDWR | O_CLOEXEC));
    if (!ownedInput_) return Error{"could not open a new TTY: open /dev/tty: " + support::errnoText(errno)};
    // Then the device itself (/dev/pts/N, /dev/ttysNNN) where the output is
    // one: the program's loop polls this descriptor, and macOS's poll()
    // answers POLLNVAL for /dev/tty.
    const char* device = isatty(output_) ? ttyname(output_) : nullptr;
    if (const int deviceFd = device != nullptr ? ::open(device, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1; deviceFd >= 0) {
      ownedInput_.reset(deviceFd);
    }
    input_ = ownedInput_.get();
  }
  return {};
}

Result<void> Terminal::enterRawMode() {
  if (!remembered_ && tcgetattr(input_, &saved_) != 0)
    return Error{"error entering raw mode: " + support::errnoText(errno)};
  remembered_ = true;
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(input_, TCSANOW, &raw) != 0) return Error{"error entering raw mode: " + support::errnoText(errno)};
  raw_ = true;
  return {};
}

void Terminal::restoreModes() {
  if (!raw_) return;
  tcsetattr(input_, TCSANOW, &saved_);
  raw_ = false;
}

void Terminal::write(std::string_view bytes) const { support::writeAll(output_, bytes); }

WindowSizeMsg Terminal::size() const {
  winsize ws = {};
  if (ioctl(output_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) {
    if (ioctl(input_, TIOCGWINSZ, &ws) != 0) return {};
  }
  return {ws.ws_col, ws.ws_row};
}

}  // namespace tui
