#pragma once

#include <string>

namespace drovix::test_support {

/// A loopback port that is bound but never listens: a connection to it is
/// refused at once, and no other server, of this suite or another, can take
/// the port while it is held. For runs that must find no service.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  int port() const { return port_; }
  /// "http://127.0.0.1:<port><path>".
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace drovix::test_support
