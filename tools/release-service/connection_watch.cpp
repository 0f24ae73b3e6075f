#include "connection_watch.h"

#include <sys/socket.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace drovix::release_service {

struct ConnectionWatch::Connection {
  int socket;
  std::optional<Clock::time_point> deadline;  ///< none while the service is answering
  size_t stepProgress = 0;                    ///< body bytes since the last step
  bool awaitingHead = true;
  bool wasCutOff = false;
  std::function<void()> letGo{};  ///< of the body being read
};

ConnectionWatch::ConnectionWatch(ClientDeadlines deadlines, size_t keepAtMost)
    : deadlines_(deadlines), keepAtMost_(std::max<size_t>(1, keepAtMost)), thread_([this] { watch(); }) {}

ConnectionWatch::~ConnectionWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

ConnectionWatch::Connection* ConnectionWatch::opened(int socket) {
  auto connection = std::make_unique<Connection>(Connection{socket, Clock::now() + deadlines_.head});
  Connection* handle = connection.get();
  {
    std::lock_guard lock(mutex_);
    connections_.emplace(handle, std::move(connection));
    makeRoom();
  }
  changed_.notify_one();
  return handle;
}

void ConnectionWatch::headArrived(Connection* connection) {
  setDeadline(connection, Clock::now() + deadlines_.bodyStep, false);
}

void ConnectionWatch::readingBody(Connection* connection, std::function<void()> letGo) {
  std::lock_guard lock(mutex_);
  if (!connection->wasCutOff) connection->letGo = std::move(letGo);
}

void ConnectionWatch::bodyArrived(Connection* connection, size_t bytes) {
  std::lock_guard lock(mutex_);
  if (connection->wasCutOff) return;
  connection->stepProgress += bytes;
  if (connection->stepProgress < kBodyStep) return;
  connection->stepProgress = 0;
  // Only ever later, so the watching thread need not wake for it.
  connection->deadline = Clock::now() + deadlines_.bodyStep;
}

void ConnectionWatch::answering(Connection* connection) {
  std::lock_guard lock(mutex_);
  connection->deadline.reset();
  connection->letGo = nullptr;
}

void ConnectionWatch::requestEnded(Connection* connection) {
  setDeadline(connection, Clock::now() + deadlines_.head, true);
}

void ConnectionWatch::closed(Connection* connection) {
  std::lock_guard lock(mutex_);
  if (connection->wasCutOff) --cutOffCount_;
  connections_.erase(connection);
}

void ConnectionWatch::setDeadline(Connection* connection, Clock::time_point deadline, bool awaitingHead) {
  {
    std::lock_guard lock(mutex_);
    if (connection->wasCutOff) return;
    connection->deadline = deadline;
    connection->stepProgress = 0;
    connection->awaitingHead = awaitingHead;
    connection->letGo = nullptr;
  }
  changed_.notify_one();
}

// The server sees the connection end and drops it; the socket stays open
// until it has said so through closed(), under the lock held here. What the
// body held is given back first: the client sees the close at once, while the
// server may take a moment to drop the connection.
void ConnectionWatch::cutOff(Connection& connection) {
  if (connection.letGo) std::exchange(connection.letGo, nullptr)();
  ::shutdown(connection.socket, SHUT_RDWR);
  connection.deadline.reset();
  connection.wasCutOff = true;
  ++cutOffCount_;
}

// A connection waiting for a head costs the client nothing to hold, and one
// that has waited longest is the likeliest to be forgotten; one in the middle
// of a request is left to its deadlines. The head deadline is the same for
// all, so the earliest deadline marks the longest wait.
void ConnectionWatch::makeRoom() {
  while (connections_.size() - cutOffCount_ > keepAtMost_) {
    Connection* longest = nullptr;
    for (auto& [handle, connection] : connections_) {
      if (connection->wasCutOff || !connection->awaitingHead || !connection->deadline) continue;
      if (!longest || *connection->deadline < *longest->deadline) longest = connection.get();
    }
    if (!longest) return;
    cutOff(*longest);
  }
}

void ConnectionWatch::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = Clock::now();
    auto next = Clock::time_point::max();
    for (auto& [handle, connection] : connections_) {
      if (!connection->deadline) continue;
      if (*connection->deadline <= now) {
        cutOff(*connection);
      } else if (*connection->deadline < next) {
        next = *connection->deadline;
      }
    }
    if (next == Clock::time_point::max()) changed_.wait(lock);
    else changed_.wait_until(lock, next);
  }
}

}  // namespace drovix::release_service
