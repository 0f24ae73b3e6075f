#include "connection_watch.h"

#include <sys/socket.h>

#include <optional>

namespace drovix::release_service {

struct ConnectionWatch::Connection {
  int socket;
  std::optional<Clock::time_point> deadline;  ///< none while the service is answering
  size_t stepProgress = 0;                    ///< body bytes since the last step
};

ConnectionWatch::ConnectionWatch(ClientDeadlines deadlines) : deadlines_(deadlines), thread_([this] { watch(); }) {}

ConnectionWatch::~ConnectionWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

ConnectionWatch::Connection* ConnectionWatch::opened(int socket) {
  auto connection = std::make_unique<Connection>(Connection{socket, std::nullopt});
  Connection* handle = connection.get();
  {
    std::lock_guard lock(mutex_);
    connections_.emplace(handle, std::move(connection));
  }
  setDeadline(handle, Clock::now() + deadlines_.head);
  return handle;
}

void ConnectionWatch::headArrived(Connection* connection) {
  setDeadline(connection, Clock::now() + deadlines_.bodyStep);
}

void ConnectionWatch::bodyArrived(Connection* connection, size_t bytes) {
  std::lock_guard lock(mutex_);
  connection->stepProgress += bytes;
  if (connection->stepProgress < kBodyStep) return;
  connection->stepProgress = 0;
  // Only ever later, so the watching thread need not wake for it.
  connection->deadline = Clock::now() + deadlines_.bodyStep;
}

void ConnectionWatch::answering(Connection* connection) {
  std::lock_guard lock(mutex_);
  connection->deadline.reset();
}

void ConnectionWatch::requestEnded(Connection* connection) { setDeadline(connection, Clock::now() + deadlines_.head); }

void ConnectionWatch::closed(Connection* connection) {
  std::lock_guard lock(mutex_);
  connections_.erase(connection);
}

void ConnectionWatch::setDeadline(Connection* connection, Clock::time_point deadline) {
  {
    std::lock_guard lock(mutex_);
    connection->deadline = deadline;
    connection->stepProgress = 0;
  }
  changed_.notify_one();
}

void ConnectionWatch::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = Clock::now();
    auto next = Clock::time_point::max();
    for (auto& [handle, connection] : connections_) {
      if (!connection->deadline) continue;
      if (*connection->deadline <= now) {
        // The server sees the connection end and drops it; the socket stays
        // open until it has said so through closed(), under this lock.
        ::shutdown(connection->socket, SHUT_RDWR);
        connection->deadline.reset();
      } else if (*connection->deadline < next) {
        next = *connection->deadline;
      }
    }
    if (next == Clock::time_point::max()) changed_.wait(lock);
    else changed_.wait_until(lock, next);
  }
}

}  // namespace drovix::release_service
