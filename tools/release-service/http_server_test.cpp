// The HTTP server's hold on its clients, over real HTTP on 127.0.0.1: what
// counts against a client's deadlines, and room for a new client when
// connections are many.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "http_server.h"
#include "running_service.h"

namespace drovix::release_service::service_testing {
namespace {

/// A body whose answer takes a second to make, as an upload's fsync may on a slow disk.
class SlowToFinish final : public BodyReader {
 public:
  bool take(std::string_view) override { return true; }
  Answer finish() override {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return Answer{200, {}, "application/json", R"({"stored":true})", {}};
  }
};

TEST(HttpServerTest, TheServiceTakingLongToAnswerABodyIsNotHeldAgainstTheClient) {
  auto listener = listenOn("127.0.0.1", 0);
  ASSERT_TRUE(listener.ok());
  const int port = listener->port;
  HttpServer::Settings settings;
  settings.deadlines.bodyStep = std::chrono::milliseconds(200);  // well below the second the answer takes
  auto server = HttpServer::start(
      std::move(*listener), settings, [](const Request&) { return Handling(std::make_unique<SlowToFinish>()); },
      [](const Request&, int) {});
  ASSERT_TRUE(server.ok()) << server.error().message();
  httplib::Client cli("127.0.0.1", port);
  const auto res = cli.Put("/upload", std::string(1000, 'x'), "application/octet-stream");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
}

/// Connections that connect and send nothing, closed when it goes.
class IdleConnections {
 public:
  IdleConnections(int port, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const int sock = connectToLoopback(port);
      if (sock >= 0) sockets_.push_back(sock);
    }
  }
  ~IdleConnections() {
    for (const int sock : sockets_) ::close(sock);
  }
  size_t size() const { return sockets_.size(); }
  int newest() const { return sockets_.back(); }

 private:
  std::vector<int> sockets_;
};

TEST(HttpServerTest, TwoThousandIdleConnectionsLeaveANewClientAnswered) {
  const size_t idle = 2000;
  // Both ends of each connection are in this process, and some more.
  const rlim_t needed = 2 * idle + 256;
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur < needed) {
    rlimit raised = limit;
    raised.rlim_cur = needed;
    if (limit.rlim_max < needed || ::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
      GTEST_SKIP() << "this process may not open " << needed << " descriptors";
    }
  }
  RunningService::Setup setup;
  setup.deadlines.head = std::chrono::seconds(60);  // no idle connection is cut off for being late
  RunningService service(setup);
  const IdleConnections connections(service.port(), idle);
  ASSERT_EQ(connections.size(), idle);
  EXPECT_EQ(healthCheckStatus(service.port()), 200);
}

TEST(HttpServerTest, PastItsConnectionLimitTheServiceClosesTheLongestIdleConnectionFirst) {
  RunningService::Setup setup;
  setup.deadlines.head = std::chrono::seconds(60);
  setup.maxConnections = 40;
  RunningService service(setup);

  // Every connection waits for its first request head; the first has waited longest.
  const int first = connectToLoopback(service.port());
  char answer[4096];
  const IdleConnections later(service.port(), 60);
  ASSERT_EQ(later.size(), 60u);

  EXPECT_EQ(healthCheckStatus(service.port()), 200);
  EXPECT_EQ(::recv(first, answer, sizeof answer, 0), 0) << "the longest idle connection is closed";
  EXPECT_EQ(::recv(later.newest(), answer, sizeof answer, MSG_DONTWAIT), -1) << "the newest idle one is kept";
  ::close(first);
}

TEST(HttpServerTest, PastItsConnectionLimitTheSlowestDownloadsAreClosedForANewClient) {
  RunningService::Setup setup;
  setup.deadlines.bodyStep = std::chrono::seconds(60);  // no download is cut off for being late
  setup.maxConnections = 40;
  setup.maxFileSize = 16 << 20;
  RunningService service(setup);
  // Larger than a slow reader takes while the test runs.
  const std::string sharePath = releasedSharePath(service.port(), std::string(16 << 20, 'b'));
  ASSERT_FALSE(sharePath.empty());

  // Each download holds a connection and its file: far more than the limit.
  SlowDownloads crowd(service.port(), sharePath, 60);
  EXPECT_TRUE(crowd.waitUntilTakenIn());
  EXPECT_EQ(healthCheckStatus(service.port()), 200);
  EXPECT_EQ(healthCheckStatus(service.port()), 200);
  EXPECT_GT(crowd.closedByTheService(), 0u) << "room was made";
  EXPECT_GT(crowd.held(), 0u) << "downloads are still served";
}

}  // namespace
}  // namespace drovix::release_service::service_testing
