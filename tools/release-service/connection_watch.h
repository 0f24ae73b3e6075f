#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "client_deadlines.h"

namespace drovix::release_service {

/// Holds every client to its deadlines: a thread of its own shuts down the
/// socket of a connection that is overdue, and the server then drops it. The
/// server reports what each connection is doing; only waiting for the client
/// is timed (for its bytes, or for it to take the answer's), never the
/// service's own work on the answer. It keeps room for what holds a
/// descriptor: each connection, and each file being sent. When they are more
/// than it may keep, the connections whose client leaves a small answer
/// unread are dropped first, then those that have waited longest for a
/// request head, then those taking a file answer most slowly, so that a new
/// client is always answered.
class ConnectionWatch {
 public:
  using Clock = std::chrono::steady_clock;
  struct Connection;

  /// Keeps at most `keepAtMost` descriptors open (at least one): one for
  /// each connection, one more for each file answer.
  ConnectionWatch(ClientDeadlines deadlines, size_t keepAtMost);
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  /// A new connection on `socket`: its first request head (and a TLS
  /// handshake) must arrive within the head deadline. The socket must stay
  /// open until closed() has returned. One too many makes room by cutting
  /// off another (see the class).
  Connection* opened(int socket);
  /// The request's head has come: its body must make a step of kBodyStep
  /// bytes within each body deadline.
  void headArrived(Connection* connection);
  /// The body is read by a reader whose hold `letGo` gives up, before the
  /// client can see the close, when the connection is cut off. Called
  /// under the watch's lock; it holds until the answer begins.
  void readingBody(Connection* connection, std::function<void()> letGo);
  void bodyArrived(Connection* connection, size_t bytes);
  /// The body has come whole; the answer is the service's to give.
  void answering(Connection* connection);
  /// The answer is queued: the client must take a step of kBodyStep bytes
  /// of it within each body deadline. One that sends a file holds a
  /// descriptor of its own, and may make room by cutting off another; a
  /// small one whose socket takes no more is left unread.
  void sending(Connection* connection, bool file);
  /// `bytes` more of a file answer have gone to the client.
  void answerSent(Connection* connection, size_t bytes);
  /// The answer has gone: the next head must arrive within the head deadline.
  void requestEnded(Connection* connection);
  void closed(Connection* connection);

 private:
  void setDeadline(Connection* connection, Clock::time_point deadline, bool awaitingHead);
  void stopSendingFile(Connection& connection);
  void cutOff(Connection& connection);
  Connection* longestUnread(const Connection* spared);
  Connection* longestAwaitingHead(const Connection* spared);
  Connection* slowestFileAnswer(const Connection* spared);
  void makeRoom(const Connection* spared);
  void watch();

  const ClientDeadlines deadlines_;
  const size_t keepAtMost_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Connection*, std::unique_ptr<Connection>> connections_;
  size_t cutOffCount_ = 0;      ///< connections shut down that the server has still to drop
  size_t fileAnswerCount_ = 0;  ///< files being sent on connections not cut off
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace drovix::release_service
