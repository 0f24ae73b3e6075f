#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "client_deadlines.h"

namespace drovix::release_service {

/// Holds every client to its deadlines: a thread of its own shuts down the
/// socket of a connection that is overdue, and the server then drops it. The
/// server reports what each connection is doing; only waiting for the
/// client's bytes is timed, never the service's own answer.
class ConnectionWatch {
 public:
  using Clock = std::chrono::steady_clock;
  struct Connection;

  explicit ConnectionWatch(ClientDeadlines deadlines);
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  /// A new connection on `socket`: its first request head (and a TLS
  /// handshake) must arrive within the head deadline. The socket must stay
  /// open until closed() has returned.
  Connection* opened(int socket);
  /// The request's head has come: its body must make a step of kBodyStep
  /// bytes within each body deadline.
  void headArrived(Connection* connection);
  void bodyArrived(Connection* connection, size_t bytes);
  /// The body has come whole; the answer is the service's to give.
  void answering(Connection* connection);
  /// The answer has gone: the next head must arrive within the head deadline.
  void requestEnded(Connection* connection);
  void closed(Connection* connection);

 private:
  void setDeadline(Connection* connection, Clock::time_point deadline);
  void watch();

  const ClientDeadlines deadlines_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Connection*, std::unique_ptr<Connection>> connections_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace drovix::release_service
