#include "deadline_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace drovix::release_service {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds fromTimeval(time_t seconds, time_t microseconds) {
  return std::chrono::duration_cast<milliseconds>(std::chrono::seconds(seconds) +
                                                  std::chrono::microseconds(microseconds));
}

/// Waits for `events` on `sock` up to `timeout`: true when one came.
/// Interrupted waits count as met; the caller tries its operation again.
bool pollFor(socket_t sock, short events, Clock::duration timeout) {
  pollfd entry{sock, events, 0};
  const auto limit = std::chrono::ceil<milliseconds>(std::max(timeout, Clock::duration::zero()));
  const int ready = ::poll(&entry, 1, static_cast<int>(limit.count()));
  return ready > 0 || (ready < 0 && errno == EINTR);
}

/// The numeric address and port of a socket's end, as httplib gives them.
void describe(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return;
  }
  ip = host;
  port = std::atoi(service);
}

/// A connection's bytes, plain or through TLS, read against an allowance: the
/// time the client may still keep the service waiting. Past it, or past the
/// read time-out of a single wait, reading fails for good: the request in hand
/// may still be answered (a body cut short gets its 400), then the connection ends.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(socket_t sock, SSL* ssl, milliseconds readTimeout, milliseconds writeTimeout)
      : sock_(sock), ssl_(ssl), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

  /// From now on the client may keep the service waiting `allowance` in all;
  /// with `step`, that long again each time another `step` bytes have come.
  void allow(Clock::duration allowance, std::size_t step = 0) {
    allowance_ = allowance;
    left_ = allowance;
    step_ = step;
    progress_ = 0;
  }

  /// The TLS handshake, within the allowance.
  bool handshake() {
    while (!readFailed_) {
      ERR_clear_error();
      const int result = SSL_accept(ssl_);
      if (result == 1) return true;
      const short events = wanted(result);
      if (events == 0 || !wait(events)) readFailed_ = true;
    }
    return false;
  }

  /// Waits up to `timeout` for something to read, whatever the allowance:
  /// between requests the keep-alive time-out rules.
  bool awaitBytes(Clock::duration timeout) const {
    return begin_ < end_ || (ssl_ && SSL_pending(ssl_) > 0) || pollFor(sock_, POLLIN, timeout);
  }

  /// Whether reading has failed; nothing more can come from this client.
  bool readFailed() const { return readFailed_; }

  bool is_readable() const override { return !readFailed_ && awaitBytes(readTimeout_); }

  bool is_writable() const override { return pollFor(sock_, POLLOUT, writeTimeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ == end_) {
      const ssize_t received = receive();
      if (received <= 0) return received;
      begin_ = 0;
      end_ = static_cast<size_t>(received);
    }
    const size_t count = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (size == 0) return 0;
    for (;;) {
      ssize_t sent;
      short events = POLLOUT;
      if (ssl_) {
        ERR_clear_error();
        sent = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
        if (sent <= 0) events = wanted(static_cast<int>(sent));
      } else {
        sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) events = 0;
      }
      if (sent > 0) return sent;
      if (events == 0 || !pollFor(sock_, events, writeTimeout_)) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) describe(address, length, ip, port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) describe(address, length, ip, port);
  }

  socket_t socket() const override { return sock_; }

 private:
  /// What a TLS call that returned `result` waits for: POLLIN, POLLOUT, or 0
  /// when it failed for good.
  short wanted(int result) const {
    switch (SSL_get_error(ssl_, result)) {
      case SSL_ERROR_WANT_READ: return POLLIN;
      case SSL_ERROR_WANT_WRITE: return POLLOUT;
      default: return 0;
    }
  }

  /// Waits for `events` within the read time-out and what is left of the
  /// allowance, and takes the time waited off the allowance.
  bool wait(short events) {
    const auto start = Clock::now();
    const bool ready = pollFor(sock_, events, std::min<Clock::duration>(readTimeout_, left_));
    left_ -= Clock::now() - start;
    return ready;
  }

  /// Fills the buffer: the count, 0 at the end of the stream, -1 on failure.
  ssize_t receive() {
    while (!readFailed_) {
      ssize_t received;
      short events = POLLIN;
      if (ssl_) {
        ERR_clear_error();
        received = SSL_read(ssl_, buffer_, sizeof buffer_);
        if (received <= 0) {
          if (SSL_get_error(ssl_, static_cast<int>(received)) == SSL_ERROR_ZERO_RETURN) return 0;
          events = wanted(static_cast<int>(received));
        }
      } else {
        received = ::recv(sock_, buffer_, sizeof buffer_, 0);
        if (received == 0) return 0;
        if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) events = 0;
      }
      if (received > 0) {
        credit(static_cast<size_t>(received));
        return received;
      }
      if (events == 0 || !wait(events)) readFailed_ = true;
    }
    return -1;
  }

  /// Counts bytes towards the next step; a step made gives the whole allowance back.
  void credit(size_t bytes) {
    if (step_ == 0) return;
    progress_ += bytes;
    if (progress_ < step_) return;
    progress_ = 0;
    left_ = allowance_;
  }

  socket_t sock_;
  SSL* ssl_;
  milliseconds readTimeout_;
  milliseconds writeTimeout_;
  Clock::duration allowance_{};
  Clock::duration left_{};
  size_t step_ = 0;
  size_t progress_ = 0;
  bool readFailed_ = false;
  char buffer_[16 * 1024];
  size_t begin_ = 0;
  size_t end_ = 0;
};

/// `Base` (httplib's Server or SSLServer) with its connections served through
/// a DeadlineStream: a head must come within the head deadline, a body must
/// keep making steps, and what follows is httplib's own keep-alive loop.
template <class Base>
class DeadlineServer final : public Base {
 public:
  template <class... Args>
  explicit DeadlineServer(ClientDeadlines deadlines, Args&&... args)
      : Base(std::forward<Args>(args)...), deadlines_(deadlines) {}

 private:
  static constexpr bool kTls = std::is_same_v<Base, httplib::SSLServer>;

  bool process_and_close_socket(socket_t sock) override {
    // Every wait is then a poll under a limit of ours, never a blocked read.
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    SSL* ssl = nullptr;
    if constexpr (kTls) {
      ssl = SSL_new(this->ssl_context());
      if (ssl && SSL_set_fd(ssl, sock) != 1) {
        SSL_free(ssl);
        ssl = nullptr;
      }
    }
    const bool served = (!kTls || ssl) && serve(sock, ssl);
    if (ssl) SSL_free(ssl);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
  }

  bool serve(socket_t sock, SSL* ssl) {
    DeadlineStream stream(sock, ssl, fromTimeval(this->read_timeout_sec_, this->read_timeout_usec_),
                          fromTimeval(this->write_timeout_sec_, this->write_timeout_usec_));
    stream.allow(deadlines_.head);
    if (ssl && !stream.handshake()) return false;
    const auto keepAlive = std::chrono::seconds(this->keep_alive_timeout_sec_);
    bool ok = false;
    for (size_t left = this->keep_alive_max_count_;
         left > 0 && this->svr_sock_ != INVALID_SOCKET && stream.awaitBytes(keepAlive); --left) {
      stream.allow(deadlines_.head);
      bool closed = false;
      // Called once the head has been read, before the body.
      const auto headRead = [&](httplib::Request&) { stream.allow(deadlines_.bodyStep, kBodyStep); };
      ok = this->process_request(stream, left == 1, closed, headRead);
      if (!ok || closed || stream.readFailed()) break;
    }
    // After a failed read the TLS session may be in error, where a shutdown is not allowed.
    if (ssl && !stream.readFailed()) SSL_shutdown(ssl);
    return ok;
  }

  ClientDeadlines deadlines_;
};

}  // namespace

std::unique_ptr<httplib::Server> makeServer(const ClientDeadlines& deadlines, const std::string& certFile,
                                            const std::string& keyPemFile) {
  if (certFile.empty()) return std::make_unique<DeadlineServer<httplib::Server>>(deadlines);
  return std::make_unique<DeadlineServer<httplib::SSLServer>>(deadlines, certFile.c_str(), keyPemFile.c_str());
}

}  // namespace drovix::release_service
