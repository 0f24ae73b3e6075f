#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace drovix::test_support {

namespace {

struct Started {
  pid_t pid = -1;
  int out = -1, err = -1;  ///< the read ends of standard output and error
};

/// What is left of the time until `deadline`, in milliseconds for poll().
int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

/// Whether the child reached its exec (or ended) within `limit`: the write
/// end of `execPipe` closes on exec, and the parent holds none.
bool reachedExec(int execPipe, std::chrono::seconds limit) {
  pollfd fd{execPipe, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const int left = millisecondsUntil(deadline);
    if (left == 0) return false;
    const int ready = ::poll(&fd, 1, left);
    if (ready > 0) return true;  // end of file: nothing is ever written
    if (ready == 0) return false;
  }
}

/// The started child, or nothing where it never reached its exec (it was
/// killed and waited for).
std::optional<Started> start(const std::string& program, char* const argv[], char* const envp[],
                             const std::vector<int>& closed) {
  int outPipe[2], errPipe[2], execPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0 || ::pipe(execPipe) != 0) throw std::runtime_error("pipe failed");
  // macOS has no pipe2().
  for (int fd : execPipe) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const auto isClosed = [&](int fd) { return std::find(closed.begin(), closed.end(), fd) != closed.end(); };
  if (isClosed(0)) posix_spawn_file_actions_addclose(&actions, 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (isClosed(1)) posix_spawn_file_actions_addclose(&actions, 1);
  else posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  if (isClosed(2)) posix_spawn_file_actions_addclose(&actions, 2);
  else posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) posix_spawn_file_actions_addclose(&actions, fd);

  Started started;
  const int rc = posix_spawn(&started.pid, program.c_str(), &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : {outPipe[1], errPipe[1], execPipe[1]}) ::close(fd);
  if (rc != 0) {
    for (int fd : {outPipe[0], errPipe[0], execPipe[0]}) ::close(fd);
    throw std::runtime_error("cannot start " + program);
  }
  started.out = outPipe[0];
  started.err = errPipe[0];
  // Under qemu-user the spawn is a fork of the emulator, threads and all; now
  // and then the child waits forever on a lock of the emulator's that another
  // thread held at the fork, and never gets to the program. Only then is it
  // started again: the program itself never ran.
  if (!reachedExec(execPipe[0], std::chrono::seconds(30))) {
    ::kill(started.pid, SIGKILL);
    ::waitpid(started.pid, nullptr, 0);
    for (int fd : {started.out, started.err, execPipe[0]}) ::close(fd);
    std::fprintf(stderr, "runProgram: the child never reached its exec of %s; starting it again\n", program.c_str());
    return std::nullopt;
  }
  ::close(execPipe[0]);
  return started;
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::vector<int>& closed) {
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  for (const auto& [k, v] : env) envStore.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::optional<Started> started;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) started = start(program, argv.data(), envp.data(), closed);
  if (!started) throw std::runtime_error(program + " never reached its exec in three starts");
  const pid_t pid = started->pid;

  ProgramResult result;
  pollfd fds[2] = {{started->out, POLLIN, 0}, {started->err, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (open > 0) {
    const int left = millisecondsUntil(deadline);
    if (left == 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, 2, left) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[65536];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace drovix::test_support
