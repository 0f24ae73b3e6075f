#include "test_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace tui {
namespace {

constexpr auto kGuard = std::chrono::seconds(10);

}  // namespace

TestTerminal::TestTerminal(int width, int height) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("posix_openpt failed");
  slaveName_ = ptsname(master_);
  slave_ = open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ < 0 || pipe(stopPipe_) != 0) throw std::runtime_error("cannot open the pseudo-terminal");
  for (int fd : {master_, slave_, stopPipe_[0], stopPipe_[1]}) fcntl(fd, F_SETFD, FD_CLOEXEC);
  resize(width, height);
  reader_ = std::thread([this] { readLoop(); });
}

TestTerminal::~TestTerminal() {
  (void)!write(stopPipe_[1], "x", 1);
  reader_.join();
  close(stopPipe_[0]);
  close(stopPipe_[1]);
  close(slave_);
  close(master_);
}

void TestTerminal::readLoop() {
  char buf[4096];
  while (true) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) {
      std::lock_guard lock(mutex_);
      closed_ = true;
      grew_.notify_all();
      return;
    }
    std::lock_guard lock(mutex_);
    output_.append(buf, static_cast<size_t>(n));
    grew_.notify_all();
  }
}

void TestTerminal::type(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool TestTerminal::waitFor(std::string_view text) {
  std::unique_lock lock(mutex_);
  size_t at = std::string::npos;
  const bool found = grew_.wait_for(lock, kGuard, [&] {
    at = output_.find(text, consumed_);
    return at != std::string::npos || closed_;
  });
  if (!found || at == std::string::npos) return false;
  consumed_ = at + text.size();
  return true;
}

std::string TestTerminal::output() {
  std::lock_guard lock(mutex_);
  return output_;
}

std::string TestTerminal::settledOutput() {
  // Bytes written to the terminal side come through in order: what comes
  // before this marker is all the program wrote.
  constexpr std::string_view kMarker = "<settled>";
  (void)!write(slave_, kMarker.data(), kMarker.size());
  waitFor(kMarker);
  std::string out = output();
  const size_t at = out.rfind(kMarker);
  if (at != std::string::npos) out.erase(at);
  return out;
}

void TestTerminal::resize(int width, int height) const {
  winsize ws = {};
  ws.ws_col = static_cast<unsigned short>(width);
  ws.ws_row = static_cast<unsigned short>(height);
  ioctl(master_, TIOCSWINSZ, &ws);
}

termios TestTerminal::modes() const {
  termios t = {};
  tcgetattr(slave_, &t);
  return t;
}

pid_t TestTerminal::spawn(const std::string& program, const std::string& stderrPath, bool stdinNotATerminal,
                          bool noControllingTerminal) const {
  // Everything the child needs is made before fork: after it, only calls
  // that are safe in a forked multi-threaded process.
  const char* path = program.c_str();
  const char* slaveName = slaveName_.c_str();
  const int errFd = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = fork();
  if (pid != 0) {
    close(errFd);
    return pid;
  }
  setsid();
  const int tty = open(slaveName, O_RDWR | (noControllingTerminal ? O_NOCTTY : 0));
  if (!noControllingTerminal) ioctl(tty, TIOCSCTTY, 0);
  const int in = stdinNotATerminal ? open("/dev/null", O_RDONLY) : tty;
  dup2(in, STDIN_FILENO);
  dup2(tty, STDOUT_FILENO);
  dup2(errFd, STDERR_FILENO);
  execl(path, path, static_cast<char*>(nullptr));
  _exit(127);
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

int waitExit(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

}  // namespace tui
