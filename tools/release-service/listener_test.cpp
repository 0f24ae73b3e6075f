// The listen socket's one owner: every close() of this program, the HTTP
// library's too, passes through here and is counted while a server starts and
// stops. (Where the library binds its calls to the system directly, as on
// macOS, only the service's own closes are seen.)

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "http_server.h"
#include "running_service.h"
#include "test_helpers.h"

namespace {

std::atomic<bool> counting{false};
std::mutex closedMutex;
std::vector<int> closed;

}  // namespace

extern "C" int close(int fd) {
  static const auto systemClose = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "close"));
  if (counting) {
    std::lock_guard lock(closedMutex);
    closed.push_back(fd);
  }
  return systemClose(fd);
}

namespace drovix::release_service {
namespace {

struct Case {
  std::string what;
  std::string certificatePem;  ///< what the server is given; the key is the test's own
  bool starts;
};

TEST(ListenerTest, TheListenSocketIsClosedOnceWhetherTheServerStartsOrNot) {
  const test_support::TestCertificate cert;
  const Case cases[] = {
      {"a server that starts and stops", test_support::readFile(cert.certFile()), true},
      {"a server that cannot start", "not a certificate", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto listener = listenOn("127.0.0.1", 0);
    ASSERT_TRUE(listener.ok());
    const int socket = listener->socket.get();
    const int port = listener->port;
    HttpServer::Settings settings;
    settings.certificatePem = c.certificatePem;
    settings.keyPem = test_support::readFile(cert.keyFile());
    {
      std::lock_guard lock(closedMutex);
      closed.clear();
    }
    counting = true;
    auto server = HttpServer::start(
        std::move(*listener), settings, [](const Request&) { return Handling(Answer{}); }, [](const Request&, int) {});
    EXPECT_EQ(server.ok(), c.starts);
    if (server.ok()) server->reset();
    counting = false;

    std::vector<int> closes;
    {
      std::lock_guard lock(closedMutex);
      closes = closed;
    }
    EXPECT_EQ(std::count(closes.begin(), closes.end(), socket), 1) << "the listener's own descriptor";
    std::sort(closes.begin(), closes.end());
    std::vector<int> closedTwice;
    for (size_t i = 1; i < closes.size(); ++i) {
      if (closes[i] == closes[i - 1]) closedTwice.push_back(closes[i]);
    }
    EXPECT_EQ(closedTwice, std::vector<int>{});
    EXPECT_EQ(service_testing::connectToLoopback(port), -1) << "nothing listens on the port any more";
  }
}

}  // namespace
}  // namespace drovix::release_service
