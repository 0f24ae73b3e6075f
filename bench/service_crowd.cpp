// Whether the local release service still answers a key holder while a crowd
// of connections pipelines requests and leaves their answers unread.
//
// Usage: drovix-bench-service-crowd SERVICE [--files N] [--crowd N] [--requests N]
//                                   [--rcvbuf BYTES] [--seconds S] [--patience S]
// Starts SERVICE (drovix-release-service) on a free port of 127.0.0.1 with its
// open files limited to --files (default 64). --crowd connections (default
// 200), each with a receive buffer of --rcvbuf bytes (default 1024), send
// --requests (default 3000) health checks without a key at once and never
// read an answer; after those, each sends one more a second, and one the
// service closes is opened again at once, so the crowd stays whole. Once
// every one has sent its requests, a health check with the key goes on a
// connection of its own every second (or at once after one that waited in
// vain) for --seconds (default 100), each given --patience seconds (default
// 3). Each sample is printed as "<seconds since the crowd arrived> <ms>" (or
// "none after <ms>": closed unanswered, or out of patience), then a summary:
// "answered A/S p50 p90 p99 max (ms), crowd reopened R times, service
// answered L" (L: the lines it logged, one per answer).

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kKey = "bench_crowd_key_51xq";

struct Options {
  std::string service;
  int files = 64;
  size_t crowd = 200;
  size_t requests = 3000;
  int rcvbuf = 1024;
  double seconds = 100;
  double patience = 3;
};

std::optional<Options> parse(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  Options options;
  options.service = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--files") options.files = std::atoi(value);
    else if (name == "--crowd") options.crowd = std::strtoul(value, nullptr, 10);
    else if (name == "--requests") options.requests = std::strtoul(value, nullptr, 10);
    else if (name == "--rcvbuf") options.rcvbuf = std::atoi(value);
    else if (name == "--seconds") options.seconds = std::atof(value);
    else if (name == "--patience") options.patience = std::atof(value);
    else return std::nullopt;
  }
  if (argc % 2 != 0 || options.files <= 0 || options.crowd == 0) return std::nullopt;
  return options;
}

/// The service, started through a shell that limits its open files; its
/// standard error is read by `logReader`, which counts the answers it logs.
class Service {
 public:
  explicit Service(const Options& options) {
    int ends[2];
    if (::pipe(ends) != 0) return;
    const std::string shell = "ulimit -n " + std::to_string(options.files) + R"( && exec "$0" "$@")";
    std::vector<std::string> args = {"/bin/sh", "-c", shell, options.service, "--port", "0", "--key", kKey};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    log_ = ends[0];
  }
  ~Service() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    if (log_ >= 0) ::close(log_);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  /// The port from its "listening on" line; 0 when it ended first. Then the
  /// rest of its log is counted on a thread of its own.
  int port() {
    std::string text;
    char buffer[4096];
    const std::string_view mark = "listening on http://127.0.0.1:";
    for (ssize_t n; (n = ::read(log_, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<size_t>(n));
      const size_t at = text.find(mark);
      if (at != std::string::npos && text.find(',', at) != std::string::npos) {
        reader_ = std::thread([this] { countLines(); });
        return std::atoi(text.c_str() + at + mark.size());
      }
    }
    std::fprintf(stderr, "%s", text.c_str());
    return 0;
  }
  size_t answersLogged() const { return lines_; }

 private:
  void countLines() {
    char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(log_, buffer, sizeof buffer)) > 0;) lines_ += std::count(buffer, buffer + n, '\n');
  }

  pid_t pid_ = -1;
  int log_ = -1;
  std::thread reader_;
  std::atomic<size_t> lines_{0};
};

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

/// A non-blocking connection under way to `port`, or -1; `rcvbuf` > 0 sets its receive buffer first.
int startConnection(int port, int rcvbuf) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return -1;
  if (rcvbuf > 0) ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  ::fcntl(sock, F_SETFL, O_NONBLOCK);
  const sockaddr_in address = loopback(port);
  if (::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EINPROGRESS) {
    return sock;
  }
  ::close(sock);
  return -1;
}

/// The crowd: one thread sends every connection's requests and opens again
/// any the service closes. A closed connection shows only when it is sent to
/// (the service's close cannot pass the answers queued before it), so each one
/// sends one more request every second once its first ones have gone.
class Crowd {
 public:
  Crowd(const Options& options, int port)
      : port_(port), rcvbuf_(options.rcvbuf), one_(kRequest), members_(options.crowd) {
    for (size_t i = 0; i < options.requests; ++i) requests_ += kRequest;
    for (Member& member : members_) open(member);
    thread_ = std::thread([this] { run(); });
  }
  ~Crowd() {
    stop_ = true;
    thread_.join();
    for (const Member& member : members_) ::close(member.socket);
  }
  Crowd(const Crowd&) = delete;
  Crowd& operator=(const Crowd&) = delete;

  /// Whether every connection has sent its first requests, within `patience`.
  bool waitUntilArrived(std::chrono::seconds patience) const {
    const auto until = Clock::now() + patience;
    while (arrived_ < members_.size()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  size_t reopened() const { return reopened_; }

 private:
  static constexpr std::string_view kRequest = "GET /api/v1/dx/apiKey/healthCheck HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

  struct Member {
    int socket = -1;
    const std::string* out = nullptr;
    size_t sent = 0;
    Clock::time_point nextOne{};
    bool arrived = false;
  };

  void open(Member& member) {
    if (member.socket >= 0) ::close(member.socket);
    member.socket = startConnection(port_, rcvbuf_);
    member.out = &requests_;
    member.sent = 0;
  }

  void run() {
    std::vector<pollfd> polled(members_.size());
    while (!stop_) {
      const auto now = Clock::now();
      for (size_t i = 0; i < members_.size(); ++i) {
        Member& member = members_[i];
        if (member.sent == member.out->size() && now >= member.nextOne) {
          member.out = &one_;
          member.sent = 0;
          member.nextOne = now + std::chrono::seconds(1);
        }
        polled[i] = {member.socket, static_cast<short>(member.sent < member.out->size() ? POLLOUT : 0), 0};
      }
      if (::poll(polled.data(), polled.size(), 100) <= 0) continue;
      for (size_t i = 0; i < members_.size(); ++i) {
        Member& member = members_[i];
        if (polled[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
          ++reopened_;
          open(member);
          continue;
        }
        if (!(polled[i].revents & POLLOUT)) continue;
        const ssize_t n = ::send(member.socket, member.out->data() + member.sent, member.out->size() - member.sent, 0);
        if (n > 0) member.sent += static_cast<size_t>(n);
        if (member.out == &requests_ && member.sent == requests_.size()) {
          member.nextOne = Clock::now() + std::chrono::seconds(1);
          if (!member.arrived) {
            member.arrived = true;
            ++arrived_;
          }
        }
      }
    }
  }

  const int port_;
  const int rcvbuf_;
  std::string requests_;
  const std::string one_;
  std::vector<Member> members_;
  std::atomic<size_t> arrived_{0};
  std::atomic<size_t> reopened_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

/// A health check with the key on a connection of its own, and the time to
/// its answer's status line (or to the connection's end, or to `patience`).
struct Sample {
  bool answered = false;  ///< with a 200, within the patience
  double ms = 0;
};

Sample healthCheck(int port, double patience) {
  const auto start = Clock::now();
  const auto until = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(patience));
  const int sock = startConnection(port, 0);
  if (sock < 0) return {};
  const std::string request = std::string("GET /api/v1/dx/apiKey/healthCheck HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                              "Authorization: Bearer " + kKey + "\r\nConnection: close\r\n\r\n";
  size_t sent = 0;
  std::string answer;
  while (answer.find("\r\n") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    pollfd polled{sock, static_cast<short>(sent < request.size() ? POLLOUT : POLLIN), 0};
    if (::poll(&polled, 1, static_cast<int>(left)) <= 0) continue;
    if (sent < request.size()) {
      const ssize_t n = ::send(sock, request.data() + sent, request.size() - sent, 0);
      if (n < 0 && errno != EAGAIN) break;
      if (n > 0) sent += static_cast<size_t>(n);
      continue;
    }
    char buffer[512];
    const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
    if (n <= 0 && !(n < 0 && errno == EAGAIN)) break;
    if (n > 0) answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(sock);
  return {answer.rfind("HTTP/1.1 200", 0) == 0,
          std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
}

double percentile(std::vector<double> sorted, double p) {
  if (sorted.empty()) return 0;
  const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
  return sorted[at];
}

}  // namespace

int main(int argc, char** argv) {
  // A send to a connection the service closed fails instead of ending the run.
  ::signal(SIGPIPE, SIG_IGN);
  const auto options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: drovix-bench-service-crowd SERVICE [--files N] [--crowd N] [--requests N] [--rcvbuf BYTES] "
                 "[--seconds S] [--patience S]\n");
    return 2;
  }
  Service service(*options);
  const int port = service.port();
  if (port == 0) {
    std::fprintf(stderr, "drovix-bench-service-crowd: the service did not start\n");
    return 1;
  }
  Crowd crowd(*options, port);
  if (!crowd.waitUntilArrived(std::chrono::seconds(60))) {
    std::fprintf(stderr, "drovix-bench-service-crowd: the crowd did not send its requests within 60 s\n");
  }
  const auto arrived = Clock::now();
  const auto end =
      arrived + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options->seconds));
  std::vector<double> answered;
  size_t samples = 0;
  for (auto next = arrived; Clock::now() < end; next += std::chrono::seconds(1)) {
    std::this_thread::sleep_until(next);
    const double at = std::chrono::duration<double>(Clock::now() - arrived).count();
    const Sample sample = healthCheck(port, options->patience);
    ++samples;
    if (sample.answered) answered.push_back(sample.ms);
    std::printf("%.1f %s%.2f\n", at, sample.answered ? "" : "none after ", sample.ms);
    std::fflush(stdout);
    next = std::max(next, Clock::now() - std::chrono::seconds(1));
  }
  std::sort(answered.begin(), answered.end());
  std::printf(
      "answered %zu/%zu p50 %.2f p90 %.2f p99 %.2f max %.2f (ms), crowd reopened %zu times, service answered %zu\n",
      answered.size(), samples, percentile(answered, 0.5), percentile(answered, 0.9), percentile(answered, 0.99),
      answered.empty() ? 0.0 : answered.back(), crowd.reopened(), service.answersLogged());
  return 0;
}
