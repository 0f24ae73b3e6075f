#include "tui/widgets/clipboard.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include "support/errno_text.h"
#include "support/unique_fd.h"
#include "support/utf8.h"

extern char** environ;

namespace tui {
namespace {

/// This process's environment without the variables named in `hidden`.
std::vector<char*> environmentWithout(const std::vector<std::string>& hidden) {
  std::vector<char*> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const std::string_view name = variable.substr(0, variable.find('='));
    if (std::find(hidden.begin(), hidden.end(), name) == hidden.end()) kept.push_back(*entry);
  }
  kept.push_back(nullptr);
  return kept;
}

/// Runs `reader` with standard input and error on /dev/null, so that it can
/// neither read the user's keys nor write over the screen.
/// Fails of the kind kNotFound when the program does not exist, which says
/// less than a program that ran and failed. A stop kills it, and so does
/// output past the limit.
Result<std::string> run(const ClipboardReader& reader, const support::StopToken& stop,
                        const std::vector<std::string>& hidden) {
  int fds[2];
  if (pipe(fds) != 0) return Error{"cannot make a pipe: " + support::errnoText(errno)};
  support::UniqueFd fromReader(fds[0]);
  support::UniqueFd toOutput(fds[1]);
  fcntl(fromReader.get(), F_SETFD, FD_CLOEXEC);
  fcntl(toOutput.get(), F_SETFD, FD_CLOEXEC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, toOutput.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<char*> argv;
  for (const auto& arg : reader) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp = environmentWithout(hidden);

  // A group of its own, so that a stop kills whatever it started too: a
  // child of its left running would keep the pipe open.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  pid_t pid = 0;
  const int spawnError = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  toOutput.reset();  // the reader's copy is left, so its exit ends what we read
  if (spawnError != 0) {
    return Error{reader[0] + ": " + support::errnoText(spawnError),
                 spawnError == ENOENT ? Error::Kind::kNotFound : Error::Kind::kOther};
  }

  std::string output;
  bool overLimit = false;
  {
    // Killed only until it has ended: an ended child stays unreaped (WNOWAIT)
    // while the callback can run, so its group's number is no one else's.
    const support::StopCallback killOnStop(stop, [pid] { ::kill(-pid, SIGKILL); });
    char buf[4096];
    // One byte past the limit tells output that is cut from output that fits.
    while (!overLimit) {
      const size_t room = kClipboardReadLimit + 1 - output.size();
      const ssize_t n = read(fromReader.get(), buf, std::min(sizeof buf, room));
      if (n > 0) {
        output.append(buf, static_cast<size_t>(n));
        overLimit = output.size() > kClipboardReadLimit;
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    // The rest is never read: the reader, and what it started, need not
    // finish writing it.
    if (overLimit) ::kill(-pid, SIGKILL);
    fromReader.reset();
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Error{reader[0] + ": " + support::errnoText(errno)};
  }
  if (overLimit && !stop.stopRequested()) {
    output.resize(support::utf8::characterStartAtOrBefore(output, kClipboardReadLimit));
    return output;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return output;
  if (WIFEXITED(status)) return Error{reader[0] + ": exit status " + std::to_string(WEXITSTATUS(status))};
  return Error{reader[0] + ": killed by signal " + std::to_string(WTERMSIG(status))};
}

}  // namespace

const std::vector<ClipboardReader>& defaultClipboardReaders() {
  static const std::vector<ClipboardReader> readers = {
      {"pbpaste"},
      {"wl-paste", "--no-newline"},
      {"xclip", "-selection", "clipboard", "-o"},
      {"xsel", "--clipboard", "--output"},
  };
  return readers;
}

Result<std::string> readClipboard(const std::vector<ClipboardReader>& readers, const support::StopToken& stop,
                                  const std::vector<std::string>& hidden) {
  std::optional<Error> failure;
  std::string missing;
  for (const auto& reader : readers) {
    if (reader.empty()) continue;
    if (stop.stopRequested()) break;
    Result<std::string> ran = run(reader, stop, hidden);
    if (ran.ok()) return ran;
    if (ran.error().kind() == Error::Kind::kNotFound) {
      missing += (missing.empty() ? "" : ", ") + reader[0];
    } else {
      failure = ran.error();
    }
  }
  // A program that ran and failed says more than the ones that do not exist.
  if (failure) return failure->withPrefix("cannot read the clipboard");
  return Error{"no clipboard program found (tried " + missing + ")"};
}

}  // namespace tui
