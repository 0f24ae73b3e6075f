#include "raw_peer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace drovix::test_support {

RawPeer::RawPeer(const std::string& host, Behaviour behaviour) : host_(host), behaviour_(std::move(behaviour)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  // A name (such as "localhost") gives a peer that is another host for a
  // client while it listens on an address every machine's loopback has.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
    throw std::runtime_error("raw peer cannot resolve " + host);
  addr.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::pipe(wake_) != 0) {
    throw std::runtime_error("raw peer cannot listen on " + host);
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) > 0 && !(fds[1].revents & (POLLIN | POLLHUP))) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      behaviour_(fd, *this);
      ::close(fd);
    }
  });
}

RawPeer::~RawPeer() {
  ::close(wake_[1]);  // ends stall() and the accept loop
  thread_.join();
  ::close(wake_[0]);
  ::close(listener_);
}

std::string RawPeer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::string RawPeer::readHead(int fd) {
  std::string head;
  char c;
  while (head.find("\r\n\r\n") == std::string::npos && ::read(fd, &c, 1) == 1) head += c;
  std::lock_guard lock(mutex_);
  received_ += head;
  return head;
}

size_t RawPeer::readSome(int fd, size_t count) {
  std::string got;
  char buf[65536];
  while (got.size() < count) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, count - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  std::lock_guard lock(mutex_);
  received_ += got;
  return got.size();
}

void RawPeer::stall() {
  pollfd wake{wake_[0], POLLIN, 0};
  ::poll(&wake, 1, -1);
}

}  // namespace drovix::test_support
