#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "client_deadlines.h"
#include "connection_watch.h"
#include "http_exchange.h"
#include "support/unique_fd.h"

struct MHD_Daemon;

namespace drovix::release_service {

/// A socket bound and listening, and the port it got.
struct Listener {
  support::UniqueFd socket;
  int port = 0;
};

/// Listens on `host` (a name or numeric address) and `port` (0: any free one).
Result<Listener> listenOn(const std::string& host, int port);

/// An HTTP/1.1 server (HTTPS with a certificate) on libmicrohttpd. Its
/// threads wait on every connection at once, so a client that sends slowly
/// holds no worker; the ConnectionWatch drops the ones that miss their
/// deadlines all the same.
class HttpServer {
 public:
  using Handler = std::function<Handling(const Request&)>;
  /// Called once an answer has gone, with the request and its status.
  using Log = std::function<void(const Request&, int status)>;

  /// Connections at most, when the descriptor limit allows that many.
  static constexpr size_t kMostConnections = 16384;

  struct Settings {
    ClientDeadlines deadlines;
    /// Connections open at once; 0: as many as the descriptor limit allows.
    /// A file being sent counts as one more. Past nearly all of them, those
    /// whose client leaves an answer unread are closed to make room, then
    /// those waiting longest for a request head, then those taking a file
    /// answer most slowly.
    size_t maxConnections = 0;
    std::string certificatePem;  ///< both set: HTTPS
    std::string keyPem;
  };

  /// Serves `listener` until destroyed. The listener is closed when it
  /// fails, when it is destroyed, and at once when it cannot start.
  static Result<std::unique_ptr<HttpServer>> start(Listener listener, Settings settings, Handler handler, Log log);
  /// Stops taking connections and closes every one at once, idle or not.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

 private:
  struct Exchange;
  class Callbacks;

  HttpServer(Settings settings, Handler handler, Log log);

  Settings settings_;
  Handler handler_;
  Log log_;
  ConnectionWatch watch_;
  MHD_Daemon* daemon_ = nullptr;
};

}  // namespace drovix::release_service
