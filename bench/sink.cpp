// A loopback stand-in for the release service, made for measuring uploads:
// it reads every request body whole, throws it away, and only then answers,
// so that a client's time covers every byte. Besides the four service
// requests it has "raw" ports that take a length-prefixed stream of bytes
// over plain TCP or TLS, for the ceiling figures.
//
// Usage: drovix-bench-sink [--http-port N] [--https-port N --cert FILE --key FILE] [--read-size BYTES]
// A port of 0 picks a free one. Bodies are read in pieces of --read-size
// (default 1 MiB): large reads keep the sink far faster than any client,
// small ones (16 KiB) read the way many HTTP servers do. Once listening it
// prints one line on standard output: "http=N https=N raw=N rawtls=N" (0 for
// what is not served), and serves until it is killed. Each request is logged
// on standard error once its body is read, before it is answered, as
// "<METHOD> <path> <body bytes> <seconds> <target bytes> <head bytes>":
// <seconds> is the monotonic clock when the body's last byte was read (for
// the progress lag), <target bytes> the length of the request line's target
// (path and query) and <head bytes> that of the whole head, blank line
// included, which together place the body's first byte in the stream.
//
// The signed URL points at /upload/bench?X-Signature=bench. A client told
// the service address http://HOST:PORT/signed-path/NAME/api/v1/dx (NAME of
// letters, digits, '.', '_', '-') is sent to /upload/NAME?X-Signature=bench
// instead: so bench/run chooses the request-target of drovix's upload, and
// gives curl the same one.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

/// CLOCK_MONOTONIC in seconds: the same clock in every process of the machine.
double monotonicSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/// Bytes asked for by each read of a body; set once, before any thread starts.
std::size_t readSize = 1 << 20;
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::string_view kBasePath = "/api/v1/dx";
/// A service address may begin with this and a name for the upload's path.
constexpr std::string_view kSignedPathPrefix = "/signed-path/";

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "drovix-bench-sink: %s\n", what.c_str());
  ERR_print_errors_fp(stderr);
  std::exit(2);
}

/// One accepted connection, plain or TLS.
class Stream {
 public:
  Stream(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Stream() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::close(fd_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  /// Bytes read (0 at the end of the stream or on an error).
  std::size_t read(char* buffer, std::size_t size) {
    if (ssl_) {
      std::size_t n = 0;
      return SSL_read_ex(ssl_, buffer, size, &n) == 1 ? n : 0;
    }
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, size, 0);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return 0;
    }
  }

  bool writeAll(std::string_view data) {
    while (!data.empty()) {
      std::size_t n = 0;
      if (ssl_) {
        if (SSL_write_ex(ssl_, data.data(), data.size(), &n) != 1) return false;
      } else {
        const ssize_t w = ::send(fd_, data.data(), data.size(), 0);  // SIGPIPE is ignored (main)
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        n = static_cast<std::size_t>(w);
      }
      data.remove_prefix(n);
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_;
};

/// Reads and drops `count` bytes, first from what is already buffered in
/// `pending`. False when the stream ends before.
bool discard(Stream& stream, std::string& pending, std::uint64_t count, std::vector<char>& block) {
  const std::size_t buffered = static_cast<std::size_t>(std::min<std::uint64_t>(count, pending.size()));
  pending.erase(0, buffered);
  count -= buffered;
  while (count > 0) {
    const std::size_t n =
        stream.read(block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(count, block.size())));
    if (n == 0) return false;
    count -= n;
  }
  return true;
}

std::string headerValue(std::string_view head, std::string_view name) {
  std::size_t pos = head.find("\r\n");
  while (pos != std::string_view::npos && pos + 2 < head.size()) {
    const std::size_t start = pos + 2;
    const std::size_t end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, end - start);
    if (line.size() > name.size() && line[name.size()] == ':' &&
        strncasecmp(line.data(), name.data(), name.size()) == 0) {
      std::string_view value = line.substr(name.size() + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      return std::string(value);
    }
    pos = end;
  }
  return "";
}

std::string response(int status, std::string_view reason, std::string_view body, bool close) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  out += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  if (close) out += "Connection: close\r\n";
  out += "\r\n";
  out += body;
  return out;
}

/// Serves HTTP/1.1 requests on one connection until the client leaves.
void serveHttp(Stream& stream, bool tls) {
  std::string pending;
  std::vector<char> block(readSize);
  for (;;) {
    std::size_t headEnd;
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
      if (pending.size() > kMaxHeaderBytes) return;
      const std::size_t n = stream.read(block.data(), std::min<std::size_t>(block.size(), 64 * 1024));
      if (n == 0) return;
      pending.append(block.data(), n);
    }
    const std::string head = pending.substr(0, headEnd);
    pending.erase(0, headEnd + 4);

    const std::size_t sp1 = head.find(' ');
    const std::size_t sp2 = head.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return;
    const std::string method = head.substr(0, sp1);
    const std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string fullPath = target.substr(0, target.find('?'));
    // The service routes, after a /signed-path/NAME the client was told to use.
    std::string path = fullPath;
    std::string uploadName = "bench";
    if (path.starts_with(kSignedPathPrefix)) {
      const std::size_t nameEnd = path.find('/', kSignedPathPrefix.size());
      const std::string name = path.substr(kSignedPathPrefix.size(), nameEnd - kSignedPathPrefix.size());
      const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
      });
      if (plain && nameEnd != std::string::npos) {
        uploadName = name;
        path = path.substr(nameEnd);
      }
    }
    const bool close = strcasecmp(headerValue(head, "Connection").c_str(), "close") == 0;

    if (!headerValue(head, "Transfer-Encoding").empty()) {
      stream.writeAll(response(411, "Length Required", R"({"error":"length required"})", true));
      return;
    }
    const std::string lengthText = headerValue(head, "Content-Length");
    const std::uint64_t length = lengthText.empty() ? 0 : std::strtoull(lengthText.c_str(), nullptr, 10);
    if (strcasecmp(headerValue(head, "Expect").c_str(), "100-continue") == 0 &&
        !stream.writeAll("HTTP/1.1 100 Continue\r\n\r\n")) {
      return;
    }
    if (!discard(stream, pending, length, block)) return;
    const double bodyDone = monotonicSeconds();

    std::string answer;
    if (method == "GET" && path == std::string(kBasePath) + "/apiKey/healthCheck") {
      answer = response(200, "OK", R"({"status":"ok"})", close);
    } else if (method == "POST" && path == std::string(kBasePath) + "/apiKey/releaseSignedUrl") {
      const std::string origin = std::string(tls ? "https://" : "http://") + headerValue(head, "Host");
      const std::string url = origin + "/upload/" + uploadName + "?X-Signature=bench";
      answer = response(200, "OK", R"({"url":")" + url + R"(","id":"bench-1"})", close);
    } else if (method == "PUT" && path.starts_with("/upload/")) {
      answer = response(200, "OK", "", close);
    } else if (method == "POST" && path == std::string(kBasePath) + "/apiKey/release") {
      answer = response(200, "OK", R"({"data":{"url":"https://share.drovix.test/r/bench-1"}})", close);
    } else {
      answer = response(404, "Not Found", R"({"error":"no such route"})", close);
    }
    // Before the answer: a client that has its answer finds its line here.
    std::fprintf(stderr, "%s %s %llu %.6f %zu %zu\n", method.c_str(), fullPath.c_str(),
                 static_cast<unsigned long long>(length), bodyDone, target.size(), headEnd + 4);
    if (!stream.writeAll(answer) || close) return;
  }
}

/// Takes an 8-byte big-endian length and that many bytes, then answers "k":
/// the sender's clock stops only once every byte has been read here.
void serveRaw(Stream& stream) {
  std::string pending;
  std::vector<char> block(readSize);
  unsigned char prefix[8];
  std::size_t got = 0;
  while (got < sizeof prefix) {
    const std::size_t n = stream.read(reinterpret_cast<char*>(prefix) + got, sizeof prefix - got);
    if (n == 0) return;
    got += n;
  }
  std::uint64_t length = 0;
  for (unsigned char b : prefix) length = (length << 8) | b;
  if (discard(stream, pending, length, block)) stream.writeAll("k");
}

enum class Kind { kHttp, kRaw };

struct Listener {
  int fd = -1;
  int port = 0;
};

Listener listenOn(int port) {
  Listener l;
  l.fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (l.fd < 0) die("socket: " + std::string(std::strerror(errno)));
  ::fcntl(l.fd, F_SETFD, FD_CLOEXEC);
  int yes = 1;
  ::setsockopt(l.fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(l.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    die("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno));
  }
  if (::listen(l.fd, 64) != 0) die("listen: " + std::string(std::strerror(errno)));
  socklen_t size = sizeof address;
  ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&address), &size);
  l.port = ntohs(address.sin_port);
  return l;
}

void acceptLoop(Listener listener, SSL_CTX* tls, Kind kind) {
  for (;;) {
    // accept and fcntl rather than Linux's accept4: one thread accepts, so no
    // fork can come between them.
    const int fd = ::accept(listener.fd, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      die("accept: " + std::string(std::strerror(errno)));
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::thread([fd, tls, kind] {
      SSL* ssl = nullptr;
      if (tls) {
        ssl = SSL_new(tls);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
          SSL_free(ssl);
          ::close(fd);
          return;
        }
      }
      Stream stream(fd, ssl);
      if (kind == Kind::kHttp) serveHttp(stream, tls != nullptr);
      else serveRaw(stream);
    }).detach();
  }
}

SSL_CTX* makeTlsContext(const std::string& cert, const std::string& key) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) die("SSL_CTX_new failed");
  if (SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()) != 1) die("cannot load certificate " + cert);
  if (SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) die("cannot load key " + key);
  // Whole records per read system call, not a header and a body apiece.
  SSL_CTX_set_read_ahead(ctx, 1);
  SSL_CTX_set_default_read_buffer_len(ctx, 256 * 1024);
  return ctx;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  int httpPort = -1;
  int httpsPort = -1;
  std::string cert;
  std::string key;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--http-port") httpPort = std::atoi(argv[i + 1]);
    else if (flag == "--https-port") httpsPort = std::atoi(argv[i + 1]);
    else if (flag == "--cert") cert = argv[i + 1];
    else if (flag == "--key") key = argv[i + 1];
    else if (flag == "--read-size") readSize = std::strtoull(argv[i + 1], nullptr, 10);
    else die("unknown option " + std::string(flag));
  }
  if (argc % 2 == 0 || readSize == 0) {
    die("usage: drovix-bench-sink [--http-port N] [--https-port N --cert FILE --key FILE] [--read-size BYTES]");
  }
  if (httpsPort >= 0 && (cert.empty() || key.empty())) die("--https-port needs --cert and --key");

  SSL_CTX* tls = cert.empty() ? nullptr : makeTlsContext(cert, key);
  std::vector<std::thread> loops;
  int ports[4] = {0, 0, 0, 0};
  const auto serve = [&](int port, SSL_CTX* ctx, Kind kind, int& shown) {
    const Listener l = listenOn(port);
    shown = l.port;
    loops.emplace_back(acceptLoop, l, ctx, kind);
  };
  if (httpPort >= 0) serve(httpPort, nullptr, Kind::kHttp, ports[0]);
  if (httpsPort >= 0) serve(httpsPort, tls, Kind::kHttp, ports[1]);
  serve(0, nullptr, Kind::kRaw, ports[2]);
  if (tls) serve(0, tls, Kind::kRaw, ports[3]);

  std::printf("http=%d https=%d raw=%d rawtls=%d\n", ports[0], ports[1], ports[2], ports[3]);
  std::fflush(stdout);
  for (auto& loop : loops) loop.join();
}
