#include "tmux_session.h"

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace drovix::test_support {

namespace {

/// `text` quoted for /bin/sh.
std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

TmuxSession::TmuxSession(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, int width, int height) {
  socket_ = (dir_.path() / "socket").string();
  statusFile_ = (dir_.path() / "status").string();
  pidFile_ = (dir_.path() / "pid").string();

  std::string command = "echo $$ > " + quote(pidFile_) + "; exec env -i";
  for (const auto& [k, v] : env) command += " " + quote(k + "=" + v);
  command += " " + quote(program);
  for (const auto& a : args) command += " " + quote(a);
  // The shell outlives the program to record its status; the pane stays to be read.
  const std::string shell = "sh -c " + quote(command) + "; echo $? > " + quote(statusFile_) + "; sleep 600";
  tmux("-f /dev/null new-session -d -s main -x " + std::to_string(width) + " -y " + std::to_string(height) + " " +
       quote(shell));
  tmux("set-option -g escape-time 10");
}

TmuxSession::~TmuxSession() { tmux("kill-server"); }

std::string TmuxSession::tmux(const std::string& arguments) const {
  const std::string command = "tmux -S " + quote(socket_) + " " + arguments + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run tmux");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

void TmuxSession::type(const std::string& text) { tmux("send-keys -t main -l " + quote(text)); }

void TmuxSession::press(const std::string& key) { tmux("send-keys -t main " + key); }

void TmuxSession::resize(int width, int height) {
  tmux("resize-window -t main -x " + std::to_string(width) + " -y " + std::to_string(height));
}

std::string TmuxSession::screen(bool escapes) const {
  return tmux(std::string("capture-pane -p -t main") + (escapes ? " -e" : ""));
}

bool TmuxSession::waitFor(const std::string& text, std::chrono::milliseconds timeout, bool escapes) const {
  return waitUntil([&](const std::string& shown) { return shown.find(text) != std::string::npos; }, timeout, escapes);
}

bool TmuxSession::waitUntil(const std::function<bool(const std::string& screen)>& holds,
                            std::chrono::milliseconds timeout, bool escapes) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (holds(screen(escapes))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int TmuxSession::waitForExit(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string status = readFile(statusFile_);
    if (!status.empty() && status.back() == '\n') return std::stoi(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

int TmuxSession::pid() const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string pid = readFile(pidFile_);
    if (!pid.empty() && pid.back() == '\n') return std::stoi(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

bool TmuxSession::cursorVisible() const { return tmux("display-message -p -t main '#{cursor_flag}'") == "1\n"; }

std::string TmuxSession::modes() const {
  std::string tty = tmux("display-message -p -t main '#{pane_tty}'");
  if (!tty.empty() && tty.back() == '\n') tty.pop_back();
  const std::string command = "stty -a < " + quote(tty);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

}  // namespace drovix::test_support
