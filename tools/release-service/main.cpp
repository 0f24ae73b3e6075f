// drovix-release-service: a local stand-in for the release service, for
// trying drovix and testing it the way a pipeline would.

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "base/logger.h"
#include "deadline_server.h"
#include "options.h"
#include "service.h"

namespace rs = drovix::release_service;

namespace {

std::string makeStorageDir(const std::string& wanted) {
  std::error_code ec;
  if (!wanted.empty()) {
    std::filesystem::create_directories(wanted, ec);
    return ec ? "" : wanted;
  }
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "drovix-release-XXXXXX").string();
  return ::mkdtemp(pattern.data()) ? pattern : "";
}

std::string originFor(const rs::Options& o, int port) {
  const std::string scheme = o.certFile.empty() ? "http" : "https";
  const std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
  return scheme + "://" + host + ":" + std::to_string(port);
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = rs::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* error = std::get_if<rs::OptionsError>(&parsed)) {
    std::cerr << "drovix-release-service: " << error->message << "\n\n" << rs::usage();
    return 2;
  }
  const rs::Options& options = std::get<rs::Options>(parsed);
  if (options.help) {
    std::cout << rs::usage();
    return 0;
  }

  const std::string storage = makeStorageDir(options.storageDir);
  if (storage.empty()) {
    std::cerr << "drovix-release-service: cannot make the storage directory\n";
    return 1;
  }

  const std::unique_ptr<httplib::Server> server =
      rs::makeServer(options.deadlines, options.certFile, options.keyPemFile);
  if (!server->is_valid()) {
    std::cerr << "drovix-release-service: cannot load the certificate or its key\n";
    return 1;
  }
  // A fixed port may still be held by a closed connection in TIME_WAIT.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  const int port = options.port == 0 ? server->bind_to_any_port(options.host)
                                     : (server->bind_to_port(options.host, options.port) ? options.port : -1);
  if (port <= 0) {
    std::cerr << "drovix-release-service: cannot listen on " << options.host << " port " << options.port << "\n";
    return 1;
  }

  rs::ServiceSettings settings;
  settings.basePath = options.basePath;
  settings.publicUrl = options.publicUrl.empty() ? originFor(options, port) : options.publicUrl;
  settings.urlTtlSeconds = options.urlTtlSeconds;
  settings.maxFileSize = options.maxFileSize;
  rs::UploadStore store(storage);
  rs::ReleaseService service(settings, rs::ApiKeys(options.apiKeys), store, rs::UrlSigner());
  service.mount(*server, [](const std::string& line) { drovix::logLine(line); });

  // SIGINT and SIGTERM are taken by one thread that stops the server, so the
  // process ends through main and its clean-ups.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::thread stopper([&] {
    int received = 0;
    sigwait(&stopSignals, &received);
    server->stop();
  });
  // A client that hangs up mid-answer must end that answer, not the process.
  ::signal(SIGPIPE, SIG_IGN);

  drovix::logLine("listening on " + originFor(options, port) + ", API at " + settings.publicUrl + settings.basePath +
          ", storage " + storage);
  const bool clean = server->listen_after_bind();
  // Wakes the stopper when the server ended by itself.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  drovix::logLine("stopped");
  return clean ? 0 : 1;
}
