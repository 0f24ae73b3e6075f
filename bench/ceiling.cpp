// The ceilings an upload of a file over loopback cannot beat, timed inside
// one process (no process start):
//   read FILE              read the file from the page cache in 1 MiB blocks
//   tcp FILE PORT          send it with sendfile over TCP to the sink's raw port
//                          (on Linux; elsewhere as tcp-copy)
//   tcp-copy FILE PORT     the same with read and send of 512 KiB blocks (where
//                          sendfile is slow, as on some virtual machines)
//   tls FILE PORT CAFILE   send it over TLS in 1 MiB writes to the sink's raw TLS port
// Prints the seconds taken, from opening the file (and connecting) until the
// sink confirmed it read the last byte.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#if defined(__linux__)
#include <sys/sendfile.h>
#endif
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kBlock = 1 << 20;
/// Blocks of plain TCP copies: of 128 KiB to 1 MiB, the fastest on the
/// development machine (a 1 MiB block no longer stays in the cache).
constexpr std::size_t kCopyBlock = 512 << 10;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "drovix-bench-ceiling: %s\n", what.c_str());
  ERR_print_errors_fp(stderr);
  std::exit(2);
}

int openFile(const char* path, std::uint64_t& size) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) die(std::string("open ") + path + ": " + std::strerror(errno));
  struct stat info {};
  ::fstat(fd, &info);
  size = static_cast<std::uint64_t>(info.st_size);
  return fd;
}

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    die("connect to port " + std::to_string(port) + ": " + std::strerror(errno));
  }
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return fd;
}

void lengthPrefix(std::uint64_t size, unsigned char out[8]) {
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<unsigned char>(size & 0xff);
    size >>= 8;
  }
}

void readCeiling(const char* path) {
  std::uint64_t size = 0;
  const int fd = openFile(path, size);
  std::vector<char> block(kBlock);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) die(std::string("read: ") + std::strerror(errno));
    if (n == 0) break;
  }
  ::close(fd);
}

#if defined(__linux__)
/// The file into the socket with sendfile, no copy through user space.
void sendWithSendfile(int fd, int sock, std::uint64_t size) {
  off_t offset = 0;
  while (static_cast<std::uint64_t>(offset) < size) {
    const ssize_t n =
        ::sendfile(sock, fd, &offset, static_cast<std::size_t>(size - static_cast<std::uint64_t>(offset)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) die(std::string("sendfile: ") + std::strerror(errno));
  }
}
#endif

/// The file into the socket in plain reads and sends of kCopyBlock bytes.
void sendWithCopies(int fd, int sock) {
  std::vector<char> block(kCopyBlock);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) die(std::string("read: ") + std::strerror(errno));
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::send(sock, block.data() + done, static_cast<std::size_t>(n - done), 0);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) die(std::string("send: ") + std::strerror(errno));
      done += w;
    }
  }
}

/// The file to the sink's raw port, announced by its length, until the sink
/// confirms that it read it all.
void tcpCeiling(const char* path, int port, bool useSendfile) {
  std::uint64_t size = 0;
  const int fd = openFile(path, size);
  const int sock = connectTo(port);
  unsigned char prefix[8];
  lengthPrefix(size, prefix);
  if (::send(sock, prefix, sizeof prefix, 0) != sizeof prefix) die("send failed");
#if defined(__linux__)
  if (useSendfile) sendWithSendfile(fd, sock, size);
  else sendWithCopies(fd, sock);
#else
  // macOS's sendfile differs from Linux's in its arguments and in what it
  // counts; the copies are this ceiling there.
  (void)useSendfile;
  sendWithCopies(fd, sock);
#endif
  char ack = 0;
  if (::recv(sock, &ack, 1, 0) != 1 || ack != 'k') die("the sink did not confirm");
  ::close(sock);
  ::close(fd);
}

void tlsCeiling(const char* path, int port, const char* caFile) {
  std::uint64_t size = 0;
  const int fd = openFile(path, size);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (SSL_CTX_load_verify_locations(ctx, caFile, nullptr) != 1) die(std::string("cannot load ") + caFile);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  const int sock = connectTo(port);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, sock);
  if (SSL_connect(ssl) != 1) die("TLS handshake failed");
  unsigned char prefix[8];
  lengthPrefix(size, prefix);
  std::size_t written = 0;
  if (SSL_write_ex(ssl, prefix, sizeof prefix, &written) != 1) die("TLS write failed");
  std::vector<char> block(kBlock);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) die(std::string("read: ") + std::strerror(errno));
    if (n == 0) break;
    if (SSL_write_ex(ssl, block.data(), static_cast<std::size_t>(n), &written) != 1) die("TLS write failed");
  }
  char ack = 0;
  std::size_t got = 0;
  if (SSL_read_ex(ssl, &ack, 1, &got) != 1 || ack != 'k') die("the sink did not confirm");
  SSL_shutdown(ssl);
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ::close(sock);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  // A sink that hangs up makes send fail with EPIPE instead of ending us
  // (MSG_NOSIGNAL is Linux's alone).
  ::signal(SIGPIPE, SIG_IGN);
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const auto start = std::chrono::steady_clock::now();
  if (mode == "read" && argc == 3) readCeiling(argv[2]);
  else if (mode == "tcp" && argc == 4) tcpCeiling(argv[2], std::atoi(argv[3]), true);
  else if (mode == "tcp-copy" && argc == 4) tcpCeiling(argv[2], std::atoi(argv[3]), false);
  else if (mode == "tls" && argc == 5) tlsCeiling(argv[2], std::atoi(argv[3]), argv[4]);
  else die("usage: drovix-bench-ceiling read FILE | tcp FILE PORT | tcp-copy FILE PORT | tls FILE PORT CAFILE");
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  std::printf("%.6f\n", taken.count());
}
