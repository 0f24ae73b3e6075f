#include "running_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "request_log.h"
#include "test_helpers.h"

namespace drovix::release_service::service_testing {

RunningService::RunningService(Setup setup) {
  auto listener = listenOn("127.0.0.1", 0);
  if (!listener.ok()) throw std::runtime_error(listener.error().message());
  port_ = listener->port;
  const bool tls = !setup.certFile.empty();
  origin_ = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);

  ServiceSettings settings;
  settings.basePath = setup.basePath;
  settings.publicUrl = origin_;
  settings.urlTtlSeconds = kTtl;
  settings.maxFileSize = setup.maxFileSize;
  settings.now = [this] { return now_.load(); };
  store_ = std::make_unique<UploadStore>(storage_.path());
  service_ = std::make_unique<ReleaseService>(settings, ApiKeys({kKey, "second-key"}), *store_, UrlSigner());

  HttpServer::Settings http;
  http.deadlines = setup.deadlines;
  http.maxConnections = setup.maxConnections;
  if (tls) {
    http.certificatePem = test_support::readFile(setup.certFile);
    http.keyPem = test_support::readFile(setup.keyPemFile);
  }
  auto server = HttpServer::start(
      std::move(*listener), http, [this](const Request& request) { return service_->handle(request); },
      [this](const Request& request, int status) {
        std::lock_guard lock(mutex_);
        log_.push_back(requestLine(request, status));
        logged_.notify_all();
      });
  if (!server.ok()) throw std::runtime_error(server.error().message());
  server_ = std::move(*server);
}

// The server stops first: its callbacks write to the log, which, declared
// after it, would otherwise be gone before it.
RunningService::~RunningService() { server_.reset(); }

std::vector<std::string> RunningService::logLines(size_t count) const {
  std::unique_lock lock(mutex_);
  logged_.wait_for(lock, std::chrono::seconds(30), [&] { return log_.size() >= count; });
  return log_;
}

int connectToLoopback(int port) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const timeval patience{10, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return sock;
  ::close(sock);
  return -1;
}

}  // namespace drovix::release_service::service_testing
