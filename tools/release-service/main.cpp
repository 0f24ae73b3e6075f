// drovix-release-service: a local stand-in for the release service, for
// trying drovix and testing it the way a pipeline would.

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "base/logger.h"
#include "descriptor_limit.h"
#include "http_server.h"
#include "options.h"
#include "request_log.h"
#include "service.h"
#include "storage_lock.h"

namespace rs = drovix::release_service;

namespace {

/// The storage directory, and whether the service made it for itself: such a
/// directory, and the builds in it, go when the service ends.
class StorageDir {
 public:
  /// `wanted`, made if missing; when empty, a new directory under the
  /// temporary directory. path() is empty when it cannot be made.
  explicit StorageDir(const std::string& wanted) {
    std::error_code ec;
    if (!wanted.empty()) {
      std::filesystem::create_directories(wanted, ec);
      if (!ec) path_ = wanted;
      return;
    }
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "drovix-release-XXXXXX").string();
    if (::mkdtemp(pattern.data())) {
      path_ = pattern;
      temporary_ = true;
    }
  }
  ~StorageDir() {
    std::error_code ec;  // what cannot be removed stays; nothing is left to tell
    if (temporary_) std::filesystem::remove_all(path_, ec);
  }
  StorageDir(const StorageDir&) = delete;
  StorageDir& operator=(const StorageDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool temporary_ = false;
};

/// The whole text of a PEM file, or nothing when it cannot be read.
std::optional<std::string> readPem(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!(in && text << in.rdbuf())) return std::nullopt;
  return text.str();
}

std::string originFor(const rs::Options& o, int port) {
  const std::string scheme = o.certFile.empty() ? "http" : "https";
  const std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
  return scheme + "://" + host + ":" + std::to_string(port);
}

/// The server's settings, with the certificate and key read when HTTPS is asked for.
std::optional<rs::HttpServer::Settings> httpSettings(const rs::Options& options) {
  rs::HttpServer::Settings http;
  http.deadlines = options.deadlines;
  if (options.certFile.empty()) return http;
  const auto certificate = readPem(options.certFile);
  const auto key = readPem(options.keyPemFile);
  if (!certificate || !key) return std::nullopt;
  http.certificatePem = *certificate;
  http.keyPem = *key;
  return http;
}

/// Blocks SIGINT and SIGTERM in this thread and every thread started after,
/// so that the process ends through main (sigwait) and its clean-ups.
sigset_t blockStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  return stopSignals;
}

rs::ServiceSettings serviceSettings(const rs::Options& options, int port) {
  rs::ServiceSettings settings;
  settings.basePath = options.basePath;
  settings.publicUrl = options.publicUrl.empty() ? originFor(options, port) : options.publicUrl;
  settings.urlTtlSeconds = options.urlTtlSeconds;
  settings.maxFileSize = options.maxFileSize;
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = rs::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.ok()) {
    std::cerr << "drovix-release-service: " << parsed.error().message() << "\n\n" << rs::usage();
    return 2;
  }
  const rs::Options& options = *parsed;
  if (options.help) {
    std::cout << rs::usage();
    return 0;
  }

  const StorageDir storageDir(options.storageDir);
  const std::string& storage = storageDir.path();
  if (storage.empty()) {
    std::cerr << "drovix-release-service: cannot make the storage directory\n";
    return 1;
  }
  // Taken before the store clears leftover part files: those of a service
  // still running there are uploads in progress.
  const auto storageLock = rs::StorageLock::take(storage);
  if (!storageLock.ok()) {
    std::cerr << "drovix-release-service: " << storageLock.error().message() << "\n";
    return 1;
  }

  const auto http = httpSettings(options);
  if (!http) {
    std::cerr << "drovix-release-service: cannot read the certificate or its key\n";
    return 1;
  }

  rs::raiseDescriptorLimit(rs::HttpServer::kMostConnections);
  sigset_t stopSignals = blockStopSignals();
  // A client that hangs up mid-answer must end that answer, not the process.
  ::signal(SIGPIPE, SIG_IGN);

  auto listener = rs::listenOn(options.host, options.port);
  if (!listener.ok()) {
    std::cerr << "drovix-release-service: " << listener.error().message() << "\n";
    return 1;
  }
  const int port = listener->port;

  const rs::ServiceSettings settings = serviceSettings(options, port);
  rs::UploadStore store(storage);
  rs::ReleaseService service(settings, rs::ApiKeys(options.apiKeys), store, rs::UrlSigner());
  auto server = rs::HttpServer::start(
      std::move(*listener), *http, [&service](const rs::Request& request) { return service.handle(request); },
      [](const rs::Request& request, int status) { drovix::logLine(rs::requestLine(request, status)); });
  if (!server.ok()) {
    std::cerr << "drovix-release-service: " << server.error().message() << "\n";
    return 1;
  }

  drovix::logLine("listening on " + originFor(options, port) + ", API at " + settings.publicUrl + settings.basePath +
                  ", storage " + storage);
  int received = 0;
  sigwait(&stopSignals, &received);
  // Every connection ends now, the idle ones kept alive too.
  server->reset();
  drovix::logLine("stopped");
  return 0;
}
