#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client_deadlines.h"
#include "http_server.h"
#include "service.h"
#include "test_helpers.h"
#include "upload_store.h"

namespace drovix::release_service::service_testing {

/// The release service in this process on 127.0.0.1, for tests: its own
/// storage directory, a clock the test sets, and its log lines kept.
class RunningService {
 public:
  static constexpr const char* kKey = "rs_test_key_7Hq2";
  static constexpr std::int64_t kStart = 1'800'000'000;
  static constexpr std::int64_t kTtl = 600;

  struct Setup {
    std::string basePath = "/api/v1/dx";
    std::uint64_t maxFileSize = 1 << 20;
    std::string certFile, keyPemFile;  ///< both set: HTTPS
    ClientDeadlines deadlines;
    size_t maxConnections = 0;  ///< 0: the server's own choice
  };

  explicit RunningService(Setup setup);
  RunningService() : RunningService(Setup{}) {}
  ~RunningService();

  int port() const { return port_; }
  std::string origin() const { return origin_; }
  std::filesystem::path storage() const { return storage_.path(); }
  void setNow(std::int64_t seconds) { now_ = seconds; }
  /// The log lines once there are `count` of them (a line is written just
  /// after its answer has gone), or as many as came within 30 s.
  std::vector<std::string> logLines(size_t count) const;

 private:
  test_support::ScratchDirectory storage_{"release-service-test-"};
  std::atomic<std::int64_t> now_{kStart};
  std::unique_ptr<UploadStore> store_;
  std::unique_ptr<ReleaseService> service_;
  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
  std::string origin_;
  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  std::vector<std::string> log_;
};

/// A new TCP connection to `port` on 127.0.0.1, or -1. A read from it gives
/// up after 10 s, only against a hang. A `receiveBuffer` above 0 is set
/// before it connects, so that the window it offers is that small.
int connectToLoopback(int port, int receiveBuffer = 0);

/// Connections that each send `requests` health checks without a key at once,
/// pipelined, and read none of the answers, their receive buffers 1 KiB, as a
/// crowd that leaves its answers unread would. Closed when it goes. The test
/// program must ignore SIGPIPE: a send may meet a connection the service reset.
class UnreadAnswers {
 public:
  UnreadAnswers(int port, size_t count, size_t requests);
  ~UnreadAnswers();
  UnreadAnswers(const UnreadAnswers&) = delete;
  UnreadAnswers& operator=(const UnreadAnswers&) = delete;

  /// Waits until the service has taken in every one of them (answer bytes
  /// wait unread on it, or the service closed it); false when 10 s passed first.
  bool waitUntilTakenIn();

 private:
  struct Connection {
    int socket = -1;
    size_t sent = 0;
    bool answered = false;
    bool closed = false;
  };

  void send();

  std::string requests_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Connection> connections_;
  std::atomic<bool> stop_{false};
  std::thread sender_;
};

/// The status of a health check with RunningService::kKey on a connection of
/// its own, or 0 when none came within 5 s, drovix's own patience for a key
/// check. Over a bare socket: cpp-httplib built without poll() waits with
/// select(), which takes no descriptor past 1023, and some tests hold more.
int healthCheckStatus(int port);

/// Uploads `bytes` to the service on `port` with RunningService::kKey and
/// releases them; the path of their share URL, or "" when a step failed.
std::string releasedSharePath(int port, const std::string& bytes);

/// Connections that each ask for a share URL's file, then take its answer at
/// 80 KB/s (8 KB every 100 ms, all on one thread of its own), as a crowd of
/// readers on slow links would. Closed when it goes.
class SlowDownloads {
 public:
  SlowDownloads(int port, const std::string& sharePath, size_t count);
  ~SlowDownloads();
  SlowDownloads(const SlowDownloads&) = delete;
  SlowDownloads& operator=(const SlowDownloads&) = delete;

  /// Waits until the service has taken in every one of them (each has got
  /// bytes of its answer or been closed); false when 10 s passed first.
  bool waitUntilTakenIn();
  /// How many are still getting their answer, and how many the service closed.
  size_t held() const;
  size_t closedByTheService() const;

 private:
  struct Download {
    int socket = -1;
    bool answered = false;
    bool closed = false;
  };

  void read();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Download> downloads_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace drovix::release_service::service_testing
