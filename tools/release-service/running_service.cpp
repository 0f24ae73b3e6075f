#include "running_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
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

int healthCheckStatus(int port) {
  const int sock = connectToLoopback(port);
  if (sock < 0) return 0;
  const timeval patience{5, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  const std::string request =
      "GET /api/v1/dx/apiKey/healthCheck HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Authorization: Bearer " +
      std::string(RunningService::kKey) + "\r\nConnection: close\r\n\r\n";
  std::string answer;
  if (::send(sock, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
    char buf[512];
    for (ssize_t n; answer.find("\r\n") == std::string::npos && (n = ::recv(sock, buf, sizeof buf, 0)) > 0;) {
      answer.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(sock);
  // "HTTP/1.1 200 OK"
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.c_str() + 9);
}

std::string releasedSharePath(int port, const std::string& bytes) {
  using nlohmann::json;
  httplib::Client cli("127.0.0.1", port);
  const httplib::Headers auth = {{"Authorization", std::string("Bearer ") + RunningService::kKey}};
  const auto asked = cli.Post("/api/v1/dx/apiKey/releaseSignedUrl", auth,
                              json{{"fileName", "app.apk"}, {"fileSize", bytes.size()}}.dump(), "application/json");
  if (!asked || asked->status != 200) return "";
  const json address = json::parse(asked->body);
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  const auto put =
      cli.Put(address.at("url").get<std::string>().substr(origin.size()), bytes, "application/octet-stream");
  if (!put || put->status != 200) return "";
  const auto released =
      cli.Post("/api/v1/dx/apiKey/release", auth, json{{"apkUrlUUID", address.at("id")}}.dump(), "application/json");
  if (!released || released->status != 200) return "";
  return json::parse(released->body).at("data").at("url").get<std::string>().substr(origin.size());
}

SlowDownloads::SlowDownloads(int port, const std::string& sharePath, size_t count) {
  const std::string request = "GET " + sharePath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (size_t i = 0; i < count; ++i) {
    const int sock = connectToLoopback(port);
    if (sock < 0) continue;
    downloads_.push_back({sock});
    ::send(sock, request.data(), request.size(), 0);
  }
  reader_ = std::thread([this] { read(); });
}

SlowDownloads::~SlowDownloads() {
  stop_ = true;
  reader_.join();
  for (const Download& download : downloads_) ::close(download.socket);
}

void SlowDownloads::read() {
  std::vector<char> buffer(8 * 1024);
  while (!stop_) {
    for (size_t i = 0; i < downloads_.size(); ++i) {
      if (downloads_[i].closed) continue;  // only this thread changes it
      const ssize_t n = ::recv(downloads_[i].socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      std::lock_guard lock(mutex_);
      (n > 0 ? downloads_[i].answered : downloads_[i].closed) = true;
    }
    changed_.notify_all();
    // The pace of a slow link, not a wait for anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool SlowDownloads::waitUntilTakenIn() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
    return std::all_of(downloads_.begin(), downloads_.end(), [](const Download& d) { return d.answered || d.closed; });
  });
}

size_t SlowDownloads::held() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(
      std::count_if(downloads_.begin(), downloads_.end(), [](const Download& d) { return d.answered && !d.closed; }));
}

size_t SlowDownloads::closedByTheService() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(
      std::count_if(downloads_.begin(), downloads_.end(), [](const Download& d) { return d.closed; }));
}

UnreadAnswers::UnreadAnswers(int port, size_t count, size_t requests) {
  const std::string request = "GET /api/v1/dx/apiKey/healthCheck HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (size_t i = 0; i < requests; ++i) requests_ += request;
  // Each sends what its socket takes at once, so that the service finds requests on every one it takes in.
  for (size_t i = 0; i < count; ++i) {
    const int sock = connectToLoopback(port, 1024);
    if (sock < 0) continue;
    const ssize_t sent = ::send(sock, requests_.data(), requests_.size(), MSG_DONTWAIT);
    connections_.push_back({sock, static_cast<size_t>(std::max<ssize_t>(sent, 0))});
  }
  sender_ = std::thread([this] { send(); });
}

UnreadAnswers::~UnreadAnswers() {
  stop_ = true;
  sender_.join();
  for (const Connection& connection : connections_) ::close(connection.socket);
}

// Each socket is polled for room to send its requests, for its first answer
// bytes, and for its end (a reset: the service closes it with requests unread).
void UnreadAnswers::send() {
  std::vector<pollfd> polled(connections_.size());
  while (!stop_) {
    for (size_t i = 0; i < connections_.size(); ++i) {
      const Connection& c = connections_[i];  // only this thread changes it
      const bool sending = !c.closed && c.sent < requests_.size();
      polled[i] = {c.closed ? -1 : c.socket, static_cast<short>((sending ? POLLOUT : 0) | (c.answered ? 0 : POLLIN)),
                   0};
    }
    // Wakes to look at stop_, not to wait for anything.
    if (::poll(polled.data(), polled.size(), 100) <= 0) continue;
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < connections_.size(); ++i) {
      Connection& c = connections_[i];
      if (polled[i].revents & (POLLERR | POLLHUP)) {
        c.closed = true;
        continue;
      }
      if (polled[i].revents & POLLIN) c.answered = true;
      if (polled[i].revents & POLLOUT) {
        const ssize_t n = ::send(c.socket, requests_.data() + c.sent, requests_.size() - c.sent, MSG_DONTWAIT);
        if (n > 0) c.sent += static_cast<size_t>(n);
      }
    }
    changed_.notify_all();
  }
}

bool UnreadAnswers::waitUntilTakenIn() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
    return std::all_of(connections_.begin(), connections_.end(),
                       [](const Connection& c) { return c.answered || c.closed; });
  });
}

int connectToLoopback(int port, int receiveBuffer) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (receiveBuffer > 0) ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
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
