// Runs one command as a child and prints what it cost:
//   "<wall seconds> <peak RSS KiB> <user seconds> <system seconds>"
// Usage: drovix-bench-measure LOG -- COMMAND [ARGS...]
// The child's standard output goes to /dev/null (drovix then runs headless)
// and its standard error to LOG. Exits 1 if the child did not exit 0.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string_view(argv[2]) != "--") {
    std::fprintf(stderr, "usage: drovix-bench-measure LOG -- COMMAND [ARGS...]\n");
    return 2;
  }
  const int log = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (log < 0 || null < 0) {
    std::fprintf(stderr, "drovix-bench-measure: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(null, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::execvp(argv[3], argv + 3);
    std::fprintf(stderr, "exec %s: %s\n", argv[3], std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;

#ifdef __APPLE__
  const long rssKiB = usage.ru_maxrss / 1024;  // bytes there
#else
  const long rssKiB = usage.ru_maxrss;  // KiB on Linux
#endif
  std::printf("%.6f %ld %.6f %.6f\n", wall.count(), rssKiB, seconds(usage.ru_utime), seconds(usage.ru_stime));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
