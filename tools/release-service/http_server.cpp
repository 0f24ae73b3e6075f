#include "http_server.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "descriptor_limit.h"
#include "support/ascii.h"
#include "support/errno_text.h"

namespace drovix::release_service {
namespace {

/// Each thread polls its share of the connections; an upload's bytes are
/// written to disk on it.
constexpr unsigned kThreads = 4;

/// Descriptors kept for what is neither a connection nor a file being sent
/// (the watch counts those): the files being written, the library's own, a
/// quarter of the limit, at least 16 (a service at rest holds about eight)
/// and at most 64. A connection past the limit would fail to be accepted, and
/// libmicrohttpd then takes none until one closes: the watch, which makes
/// room for newcomers, would never see one.
size_t reservedDescriptors(size_t descriptors) { return std::clamp<size_t>(descriptors / 4, 16, 64); }

/// The settings with their connection limit filled in.
HttpServer::Settings withConnectionLimit(HttpServer::Settings settings) {
  if (settings.maxConnections == 0) {
    const size_t descriptors = descriptorLimit();
    const size_t reserved = reservedDescriptors(descriptors);
    settings.maxConnections =
        descriptors > reserved ? std::min(descriptors - reserved, HttpServer::kMostConnections) : kThreads;
  }
  settings.maxConnections = std::max<size_t>(settings.maxConnections, kThreads);
  return settings;
}

/// How many connections the watch keeps before it makes room: a sixteenth of
/// the limit stays free, so that newcomers are taken while the connections
/// it cuts off are still being closed.
size_t keptAtMost(size_t maxConnections) { return maxConnections - maxConnections / 16 - 1; }

/// The numeric address of a client, as the log shows it.
std::string numericHost(const sockaddr* address) {
  if (!address) return "";
  const socklen_t length = address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  char host[NI_MAXHOST] = "";
  if (::getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return "";
  return host;
}

MHD_Result collectField(void* fields, MHD_ValueKind, const char* name, const char* value) {
  static_cast<std::vector<Field>*>(fields)->push_back({name, value ? value : ""});
  return MHD_YES;
}

// From libmicrohttpd 1.0 on, every answer of MHD_get_connection_info for a
// connection lives in one place that the next call overwrites: each value is
// copied out at once, and no pointer to it is kept.

Request readHead(MHD_Connection* connection, const char* url, const char* method) {
  Request request{method, url, "", {}, {}};
  MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectField, &request.headers);
  MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &collectField, &request.params);
  if (const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
    request.remoteAddress = numericHost(info->client_addr);
  }
  return request;
}

/// The watch's record of the connection, as onConnection stored it.
ConnectionWatch::Connection* watched(MHD_Connection* connection) {
  const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<ConnectionWatch::Connection*>(info->socket_context) : nullptr;
}

/// The descriptor of the connection's socket.
int socketOf(MHD_Connection* connection) {
  const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  return info ? info->connect_fd : -1;
}

/// Has the system take more of a connection's answer only once it has sent
/// what it held (as far as the client's window lets it): a client that asks
/// and never reads is then soon left waiting on an answer, its next requests
/// unread, where the watch finds it; otherwise the system's buffers take
/// thousands of small answers first, each one made by the service. A file
/// answer keeps its speed: the server is woken while the bytes it sent are
/// still on their way.
void sendOnlyWhatTheClientTakes(int socket) {
#ifdef TCP_NOTSENT_LOWAT
  const int unsentBytes = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsentBytes, sizeof unsentBytes);
#else
  (void)socket;
#endif
}

/// Whether the request's head announces a body (a length other than 0, or chunks).
bool declaresBody(const Request& request) {
  if (request.headerCount("Transfer-Encoding") > 0) return true;
  for (const Field& header : request.headers) {
    if (support::equalsIgnoringAsciiCase(header.name, "Content-Length") &&
        header.value.find_first_not_of('0') != std::string::npos) {
      return true;
    }
  }
  return false;
}

/// Pieces of a file answer as libmicrohttpd asks for them, each one told to
/// `sent`: it asks for the next only once the one before has gone, so the
/// count follows how fast the client takes the answer.
struct FilePieces {
  support::UniqueFd file;
  std::function<void(size_t)> sent;

  static constexpr size_t kPieceBytes = 64 * 1024;

  static ssize_t read(void* self, std::uint64_t offset, char* buffer, size_t max) {
    auto& pieces = *static_cast<FilePieces*>(self);
    ssize_t got = -1;
    do {
      got = ::pread(pieces.file.get(), buffer, max, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    // A file cut short since it was opened cannot make the answer its length promised.
    if (got <= 0) return MHD_CONTENT_READER_END_WITH_ERROR;
    pieces.sent(static_cast<size_t>(got));
    return got;
  }
  static void free(void* self) { delete static_cast<FilePieces*>(self); }
};

/// A response that sends a regular file from its first byte; null when it
/// cannot be opened or is no regular file. A symbolic link put in its place is
/// not followed (it could point anywhere the service may read), and a FIFO is
/// opened without waiting for a writer, then refused.
MHD_Response* fileResponse(const std::filesystem::path& path, std::function<void(size_t)> sent) {
  support::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  auto pieces = std::make_unique<FilePieces>(FilePieces{std::move(file), std::move(sent)});
  MHD_Response* response = MHD_create_response_from_callback(size, FilePieces::kPieceBytes, &FilePieces::read,
                                                             pieces.get(), &FilePieces::free);
  // The response owns the pieces from here, and frees them when it is destroyed.
  if (response) pieces.release();
  return response;
}

/// The answer's response; a file answer tells `sent` of its progress.
MHD_Response* makeResponse(Answer& answer, std::function<void(size_t)> sent) {
  MHD_Response* response = nullptr;
  if (!answer.file.empty()) {
    response = fileResponse(answer.file, std::move(sent));
    if (!response) answer = Answer{500, {}, "application/json", R"({"error":"the file cannot be read"})", {}};
  }
  if (!response)
    response = MHD_create_response_from_buffer(answer.body.size(), answer.body.data(), MHD_RESPMEM_MUST_COPY);
  if (!response) return nullptr;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
  for (const Field& header : answer.headers)
    MHD_add_response_header(response, header.name.c_str(), header.value.c_str());
  return response;
}

MHD_Result refuseEveryRequest(void*, MHD_Connection*, const char*, const char*, const char*, const char*, size_t*,
                              void**) {
  return MHD_NO;
}

/// Whether libmicrohttpd takes this certificate and key, tried on a server
/// that listens nowhere and runs no thread. libmicrohttpd reads them only as
/// a server starts, and 1.0.1, failing on them there, closes the listen
/// socket twice (so read in its MHD_start_daemon_va): the server that is to
/// listen must not be the one that finds them wrong.
bool acceptsCertificate(const std::string& certificatePem, const std::string& keyPem) {
  MHD_Daemon* trial = MHD_start_daemon(MHD_USE_NO_LISTEN_SOCKET | MHD_USE_TLS, 0, nullptr, nullptr, &refuseEveryRequest,
                                       nullptr, MHD_OPTION_HTTPS_MEM_CERT, certificatePem.c_str(),
                                       MHD_OPTION_HTTPS_MEM_KEY, keyPem.c_str(), MHD_OPTION_END);
  if (!trial) return false;
  MHD_stop_daemon(trial);
  return true;
}

/// Whole seconds, at least one: libmicrohttpd's own time-outs count in seconds.
unsigned ceilSeconds(std::chrono::milliseconds duration) {
  return static_cast<unsigned>(std::max<std::int64_t>(1, (duration.count() + 999) / 1000));
}

}  // namespace

Result<Listener> listenOn(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  const std::string where = host + " port " + std::to_string(port);
  if (const int code = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses); code != 0) {
    return Error("cannot listen on " + where + ": " + ::gai_strerror(code));
  }
  int lastErrno = 0;
  for (const addrinfo* a = addresses; a; a = a->ai_next) {
    support::UniqueFd sock(::socket(a->ai_family, a->ai_socktype, a->ai_protocol));
    if (!sock) {
      lastErrno = errno;
      continue;
    }
    ::fcntl(sock.get(), F_SETFD, FD_CLOEXEC);
    // A fixed port may still be held by a closed connection in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(sock.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::bind(sock.get(), a->ai_addr, a->ai_addrlen) == 0 && ::listen(sock.get(), SOMAXCONN) == 0 &&
        ::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
      ::freeaddrinfo(addresses);
      const auto boundPort = bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                                         : reinterpret_cast<sockaddr_in&>(bound).sin_port;
      return Listener{std::move(sock), ntohs(boundPort)};
    }
    lastErrno = errno;
  }
  ::freeaddrinfo(addresses);
  return Error("cannot listen on " + where + ": " + support::errnoText(lastErrno));
}

/// One request in flight: its head, its answer or the reader of its body, and the status it got.
struct HttpServer::Exchange {
  Request request;
  Handling handling;
  ConnectionWatch::Connection* connection = nullptr;
  int status = 0;
};

/// libmicrohttpd's callbacks, each given the server as its closure.
class HttpServer::Callbacks {
 public:
  static MHD_Result onRequest(void* server, MHD_Connection* connection, const char* url, const char* method,
                              const char* /*version*/, const char* data, size_t* size, void** state) {
    return request(*static_cast<HttpServer*>(server), connection, url, method, data, size, state);
  }

  static void onCompleted(void* serverPointer, MHD_Connection*, void** state, MHD_RequestTerminationCode code) {
    auto& server = *static_cast<HttpServer*>(serverPointer);
    // Its body reader, if the body never came whole, cleans up as it goes,
    // once the watch can no longer reach it (requestEnded).
    const std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(*state));
    *state = nullptr;
    if (!exchange) return;
    if (code == MHD_REQUEST_TERMINATED_COMPLETED_OK) server.log_(exchange->request, exchange->status);
    server.watch_.requestEnded(exchange->connection);
  }

  static void onConnection(void* serverPointer, MHD_Connection* connection, void** context,
                           MHD_ConnectionNotificationCode code) {
    auto& watch = static_cast<HttpServer*>(serverPointer)->watch_;
    // The watch may shut a socket down until closed() returns. libmicrohttpd
    // reports the close before it closes the socket (so read in the sources of
    // 0.9.75 and 1.0.1: MHD_cleanup_connections, and new_connection_process_
    // when it gives up on a connection it has reported), so the watch never
    // touches a descriptor number that has passed to another file.
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const int socket = socketOf(connection);
      sendOnlyWhatTheClientTakes(socket);
      *context = watch.opened(socket);
    } else if (*context) {
      watch.closed(static_cast<ConnectionWatch::Connection*>(*context));
      *context = nullptr;
    }
  }

 private:
  static MHD_Result request(HttpServer& server, MHD_Connection* connection, const char* url, const char* method,
                            const char* data, size_t* size, void** state) {
    auto* exchange = static_cast<Exchange*>(*state);
    if (!exchange) {
      ConnectionWatch::Connection* watchedConnection = watched(connection);
      Request request = readHead(connection, url, method);
      server.watch_.headArrived(watchedConnection);
      Handling handling = server.handler_(request);
      if (auto* reader = std::get_if<std::unique_ptr<BodyReader>>(&handling)) {
        // The watch lets go of it no later than requestEnded(), before the exchange that owns it goes.
        server.watch_.readingBody(watchedConnection, [body = reader->get()] { body->giveUp(); });
      }
      const bool answerNow = std::holds_alternative<Answer>(handling) && declaresBody(request);
      exchange = new Exchange{std::move(request), std::move(handling), watchedConnection};
      *state = exchange;
      // libmicrohttpd ends the connection after an answer queued before the
      // body: that keeps a body the answer leaves unread from being taken for
      // the next request. Any other answer waits for the (empty) body, so
      // that the connection stays open for the client's next request.
      return answerNow ? respond(server, connection, *exchange) : MHD_YES;
    }
    if (*size > 0) {
      server.watch_.bodyArrived(exchange->connection, *size);
      const bool wanted = std::get<std::unique_ptr<BodyReader>>(exchange->handling)->take({data, *size});
      *size = 0;
      return wanted ? MHD_YES : MHD_NO;
    }
    return respond(server, connection, *exchange);
  }

  static MHD_Result respond(HttpServer& server, MHD_Connection* connection, Exchange& exchange) {
    // From here the time is the service's own: finishing an upload (its
    // fsync and rename) on a slow disk is never held against the client.
    server.watch_.answering(exchange.connection);
    auto* reader = std::get_if<std::unique_ptr<BodyReader>>(&exchange.handling);
    Answer answer = reader ? (*reader)->finish() : std::move(std::get<Answer>(exchange.handling));
    ConnectionWatch& watch = server.watch_;
    ConnectionWatch::Connection* watched = exchange.connection;
    // Called on this connection's thread while it sends, so before it can be reported closed.
    MHD_Response* response =
        makeResponse(answer, [&watch, watched](size_t bytes) { watch.answerSent(watched, bytes); });
    if (!response) return MHD_NO;
    exchange.status = answer.status;
    // From here the time is the client's again, to take the answer.
    watch.sending(watched, !answer.file.empty());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    return queued;
  }
};

HttpServer::HttpServer(Settings settings, Handler handler, Log log)
    : settings_(withConnectionLimit(std::move(settings))),
      handler_(std::move(handler)),
      log_(std::move(log)),
      watch_(settings_.deadlines, keptAtMost(settings_.maxConnections)) {}

Result<std::unique_ptr<HttpServer>> HttpServer::start(Listener listener, Settings settings, Handler handler, Log log) {
  const bool tls = !settings.certificatePem.empty();
  if (tls && MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
    return Error("this libmicrohttpd was built without TLS");
  }
  if (tls && !acceptsCertificate(settings.certificatePem, settings.keyPem)) {
    return Error("cannot serve HTTPS with this certificate and key");
  }
  // libmicrohttpd closes the listen socket it is given when it stops and on
  // most ways to fail, but not on those that come before it takes the socket
  // in (reading its options, getting its memory): so read in the sources of
  // 0.9.75 and 1.0.1. It is given a copy of its own, then, and ours goes with
  // `listener` on every path. A copy left open by such an early failure is the
  // lesser harm: a descriptor closed twice may close another thread's file.
  const int copy = ::fcntl(listener.socket.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return Error("cannot start the HTTP server: " + support::errnoText(errno));
  std::unique_ptr<HttpServer> server(new HttpServer(std::move(settings), std::move(handler), std::move(log)));
  HttpServer* self = server.get();
  std::vector<MHD_OptionItem> options = {
      {MHD_OPTION_LISTEN_SOCKET, copy, nullptr},
      {MHD_OPTION_THREAD_POOL_SIZE, kThreads, nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(self->settings_.maxConnections), nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Callbacks::onCompleted), self},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Callbacks::onConnection), self},
      // Also ends an answer that the client has stopped reading.
      {MHD_OPTION_CONNECTION_TIMEOUT, ceilSeconds(self->settings_.deadlines.bodyStep), nullptr},
  };
  if (tls) {
    options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, self->settings_.certificatePem.data()});
    options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, self->settings_.keyPem.data()});
  }
  options.push_back({MHD_OPTION_END, 0, nullptr});
  // poll(), not epoll: with epoll, libmicrohttpd (0.9.75 and 1.0.1 alike)
  // takes a short read for a drained socket and waits for the next edge, which
  // a client's close sent right after its last bytes never brings; the
  // connection, and the claim of an upload cut off mid-body, would then wait
  // for the body deadline. poll() reports the close as it comes.
  const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | (tls ? MHD_USE_TLS : 0);
  self->daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Callbacks::onRequest, self, MHD_OPTION_ARRAY,
                                   options.data(), MHD_OPTION_END);
  if (!self->daemon_) {
    return Error("cannot start the HTTP server");
  }
  return server;
}

HttpServer::~HttpServer() {
  if (daemon_) MHD_stop_daemon(daemon_);
}

}  // namespace drovix::release_service
