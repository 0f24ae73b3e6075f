#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace drovix::test_support {

/// A bare TCP listener for faults no HTTP server would commit: it hands each
/// connection to `behaviour`, which may read some bytes, stall, or hang up.
class RawPeer {
 public:
  using Behaviour = std::function<void(int fd, RawPeer& peer)>;

  /// Listens on `host` (an IPv4 address, or a name resolved to one) at a free
  /// port; `url` names it by `host` as given.
  RawPeer(const std::string& host, Behaviour behaviour);
  ~RawPeer();

  int port() const { return port_; }
  /// "http://<host>:<port><path>": an address on this peer.
  std::string url(const std::string& path) const { return "http://" + host_ + ":" + std::to_string(port_) + path; }
  /// Everything read so far by `readSome` and `readHead`.
  std::string received() const;

  /// Reads the request head (up to the blank line) and records it.
  std::string readHead(int fd);
  /// Reads up to `count` bytes (fewer when the other side ends), recording them.
  size_t readSome(int fd, size_t count);
  /// Blocks until the peer is destroyed.
  void stall();

 private:
  std::string host_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  Behaviour behaviour_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::string received_;
};

}  // namespace drovix::test_support
