// The release service's program: what it does at start and when told to stop.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "running_service.h"
#include "test_helpers.h"

extern char** environ;

namespace drovix::release_service {
namespace {

using service_testing::connectToLoopback;
using test_support::ScratchDirectory;

// A send to a peer that has closed must fail, not end the test program
// (the flag that would say so per call is Linux's alone).
[[maybe_unused]] const bool kBrokenPipesIgnored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

/// The service program started with `args`, its standard error in a file.
class ServiceProcess {
 public:
  /// `environment` is added to this process's own ("NAME=value" each); a
  /// `descriptorLimit` is set, soft and hard, by the shell that starts it.
  ServiceProcess(const ScratchDirectory& scratch, std::vector<std::string> args,
                 const std::string& logName = "service.log", std::vector<std::string> environment = {},
                 int descriptorLimit = 0)
      : log_(scratch.path() / logName) {
    args.insert(args.begin(), RELEASE_SERVICE_BIN);
    if (descriptorLimit > 0) {
      args.insert(args.begin(),
                  {"/bin/sh", "-c", "ulimit -n " + std::to_string(descriptorLimit) + R"( && exec "$0" "$@")"});
    }
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    for (char** variable = environ; *variable; ++variable) envp.push_back(*variable);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ServiceProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  /// The port from its "listening on" line, once it is there (0 when it
  /// ended first, or after 10 s without).
  int port() {
    const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+),)");
    for (int i = 0; i < 1000; ++i) {
      std::smatch match;
      const std::string log = test_support::readFile(log_);
      if (std::regex_search(log, match, listening)) return std::stoi(match[1]);
      if (ended(WNOHANG)) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

  void signal(int number) const { ::kill(pid_, number); }

  /// The exit status once it has ended (-1 when it did not end normally).
  int exitStatus() {
    ended(0);
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  std::string log() const { return test_support::readFile(log_); }

 private:
  /// Whether the process has ended, its status kept; `options` as waitpid's.
  bool ended(int options) {
    if (pid_ > 0 && ::waitpid(pid_, &status_, options) == pid_) pid_ = -1;
    return pid_ <= 0;
  }

  std::filesystem::path log_;
  pid_t pid_ = -1;
  int status_ = 0;
};

/// Sends a request for an unknown share URL; true when its answer came whole.
bool answered(int sock) {
  const std::string request = "GET /s/00000000000000000000000000000000 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  if (::send(sock, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) return false;
  // The answer is the JSON reason, the last byte of which closes it.
  std::string answer;
  char buffer[4096];
  for (ssize_t n; answer.empty() || answer.back() != '}';) {
    if ((n = ::recv(sock, buffer, sizeof buffer, 0)) <= 0) return false;
    answer.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

TEST(ReleaseServiceProgramTest, OnlyPartFilesLeftByAKilledServiceAreRemovedAtStart) {
  namespace fs = std::filesystem;
  const ScratchDirectory scratch("release-service-program");
  const auto storage = scratch.path() / "storage";
  fs::create_directories(storage);
  const auto file = [](const fs::path& path) { test_support::writeFile(path, "PK some bytes"); };
  const auto folder = [](const fs::path& path) { fs::create_directory(path); };
  const auto link = [&](const fs::path& path) { fs::create_symlink(storage / "other.txt", path); };
  struct Entry {
    std::string name;
    std::function<void(const fs::path&)> make;
    bool removed;
  };
  const Entry entries[] = {
      {"0123456789abcdef0123456789abcdef.part", file, true},  // half an upload
      {"other.txt", file, false},
      {"holiday.mkv.part", file, false},
      {"chapter.part", folder, false},
      {"link.part", link, false},
      {"fedcba9876543210fedcba9876543210.part", link, false},
      {"00112233445566778899aabbccddeeff.part", folder, false},
      {"0123456789ABCDEF0123456789ABCDEF.part", file, false},
  };
  for (const auto& entry : entries) entry.make(storage / entry.name);
  ServiceProcess service(scratch, {"--port", "0", "--key", "k", "--storage", storage.string()});
  ASSERT_NE(service.port(), 0) << service.log();
  for (const auto& entry : entries) {
    EXPECT_EQ(fs::exists(fs::symlink_status(storage / entry.name)), !entry.removed) << entry.name;
  }
}

TEST(ReleaseServiceProgramTest, ASecondServiceOnTheSameStorageRefusesToStartAndLeavesItsUploadsAlone) {
  namespace fs = std::filesystem;
  const ScratchDirectory scratch("release-service-program");
  const fs::path storage = scratch.path() / "storage";
  const std::vector<std::string> args = {"--port", "0", "--key", "k", "--storage", storage.string()};
  ServiceProcess first(scratch, args, "first.log");
  ASSERT_NE(first.port(), 0) << first.log();
  // The part file of an upload the first service is receiving.
  const fs::path part = storage / "0123456789abcdef0123456789abcdef.part";
  test_support::writeFile(part, "PK half a build");

  ServiceProcess second(scratch, args, "second.log");
  ASSERT_EQ(second.port(), 0) << "a second service started: " << second.log();
  EXPECT_EQ(second.exitStatus(), 1);
  EXPECT_EQ(second.log(), "drovix-release-service: another release service is using the storage directory " +
                              storage.string() + "\n");
  EXPECT_TRUE(fs::exists(part)) << "the first service's upload in progress was removed";

  first.signal(SIGTERM);
  EXPECT_EQ(first.exitStatus(), 0) << first.log();
  ServiceProcess third(scratch, args, "third.log");
  EXPECT_NE(third.port(), 0) << "the lock is gone with the service that held it: " << third.log();
}

TEST(ReleaseServiceProgramTest, AStorageTheServiceMadeGoesWithItAndAGivenOneStays) {
  namespace fs = std::filesystem;
  for (const int stop : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stop == SIGTERM ? "SIGTERM" : "SIGINT");
    const ScratchDirectory scratch("release-service-program");
    const fs::path temporary = scratch.path() / "tmp";
    const fs::path given = scratch.path() / "given";
    fs::create_directories(temporary);
    const std::vector<std::string> environment = {"TMPDIR=" + temporary.string()};
    ServiceProcess madeItsOwn(scratch, {"--port", "0", "--key", "k"}, "own.log", environment);
    ServiceProcess toldWhere(scratch, {"--port", "0", "--key", "k", "--storage", given.string()}, "given.log",
                             environment);
    const int port = madeItsOwn.port();
    ASSERT_NE(port, 0) << madeItsOwn.log();
    ASSERT_NE(toldWhere.port(), 0) << toldWhere.log();
    // As a stored build would be.
    for (const auto& entry : fs::directory_iterator(temporary)) test_support::writeFile(entry.path() / "build", "PK");
    test_support::writeFile(given / "build", "PK");

    // One that fails to start (its port is taken) leaves nothing either.
    ServiceProcess failed(scratch, {"--port", std::to_string(port), "--key", "k"}, "failed.log", environment);
    EXPECT_EQ(failed.exitStatus(), 1) << failed.log();

    madeItsOwn.signal(stop);
    toldWhere.signal(stop);
    EXPECT_EQ(madeItsOwn.exitStatus(), 0) << madeItsOwn.log();
    EXPECT_EQ(toldWhere.exitStatus(), 0) << toldWhere.log();
    EXPECT_TRUE(fs::is_empty(temporary)) << "a storage the service made outlived it";
    EXPECT_TRUE(fs::exists(given / "build")) << "the given storage keeps its builds";
  }
}

TEST(ReleaseServiceProgramTest, AtADescriptorLimitOf256ACrowdOfSlowDownloadsLocksNoKeyHolderOut) {
  const ScratchDirectory scratch("release-service-program");
  ServiceProcess service(scratch, {"--port", "0", "--key", service_testing::RunningService::kKey}, "service.log", {},
                         256);
  const int port = service.port();
  ASSERT_NE(port, 0) << service.log();
  // Larger than a slow reader takes while the test runs.
  const std::string sharePath = service_testing::releasedSharePath(port, std::string(16 << 20, 'b'));
  ASSERT_FALSE(sharePath.empty()) << service.log();

  // More downloads than descriptors, each of which would hold two.
  service_testing::SlowDownloads crowd(port, sharePath, 300);
  EXPECT_TRUE(crowd.waitUntilTakenIn());
  for (int sample = 0; sample < 5; ++sample) {
    SCOPED_TRACE(sample);
    EXPECT_EQ(service_testing::healthCheckStatus(port), 200);
  }
  EXPECT_GT(crowd.held(), 0u) << "downloads are still served";
}

TEST(ReleaseServiceProgramTest, AtADescriptorLimitOf64ACrowdThatLeavesItsAnswersUnreadLocksNoKeyHolderOut) {
  const ScratchDirectory scratch("release-service-program");
  // No connection is cut off for being late while the test runs: only room made for newcomers frees any.
  ServiceProcess service(
      scratch,
      {"--port", "0", "--key", service_testing::RunningService::kKey, "--head-timeout", "60", "--body-timeout", "60"},
      "service.log", {}, 64);
  const int port = service.port();
  ASSERT_NE(port, 0) << service.log();

  // Many more connections than descriptors, each asking for far more than it
  // reads. Those that come once every connection kept holds an answer left
  // unread find no idle one to take the place of.
  service_testing::UnreadAnswers crowd(port, 200, 3000);
  EXPECT_TRUE(crowd.waitUntilTakenIn());
  service_testing::UnreadAnswers latecomers(port, 20, 3000);
  EXPECT_TRUE(latecomers.waitUntilTakenIn());
  for (int sample = 0; sample < 5; ++sample) {
    SCOPED_TRACE(sample);
    EXPECT_EQ(service_testing::healthCheckStatus(port), 200);
  }
}

TEST(ReleaseServiceProgramTest, AfterSigtermAnIdleKeptConnectionIsServedNoMore) {
  const ScratchDirectory scratch("release-service-program");
  ServiceProcess service(scratch, {"--port", "0", "--key", "k"});
  const int port = service.port();
  ASSERT_NE(port, 0) << service.log();
  const int kept = connectToLoopback(port);
  ASSERT_TRUE(answered(kept));
  ASSERT_TRUE(answered(kept)) << "the connection is kept for the next request";
  service.signal(SIGTERM);
  // Once new connections are refused, the service has taken the signal.
  for (int i = 0; i < 1000; ++i) {
    const int probe = connectToLoopback(port);
    if (probe < 0) break;
    ::close(probe);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(answered(kept)) << "a request on a connection kept from before the stop";
  ::close(kept);
  EXPECT_EQ(service.exitStatus(), 0) << service.log();
}

}  // namespace
}  // namespace drovix::release_service
