#include "connection_watch.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace drovix::release_service {

struct ConnectionWatch::Connection {
  int socket;
  std::optional<Clock::time_point> deadline;  ///< none while the service is answering
  size_t stepProgress = 0;                    ///< body or answer bytes since the last step
  bool awaitingHead = true;
  bool wasCutOff = false;
  bool sendingAnswer = false;  ///< a small answer, in memory, is queued and not yet gone
  bool sendingFile = false;
  Clock::time_point answerStart{};  ///< of the answer being sent
  std::uint64_t answerBytes = 0;    ///< of a file answer, sent so far
  std::function<void()> letGo{};    ///< of the body being read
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
    makeRoom(handle);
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

void ConnectionWatch::sending(Connection* connection, bool file) {
  {
    std::lock_guard lock(mutex_);
    if (connection->wasCutOff) return;
    const auto now = Clock::now();
    connection->deadline = now + deadlines_.bodyStep;
    connection->stepProgress = 0;
    connection->answerStart = now;
    connection->sendingAnswer = !file;
    if (file) {
      connection->sendingFile = true;
      connection->answerBytes = 0;
      ++fileAnswerCount_;
      makeRoom(connection);
    }
  }
  changed_.notify_one();
}

void ConnectionWatch::answerSent(Connection* connection, size_t bytes) {
  std::lock_guard lock(mutex_);
  if (connection->wasCutOff) return;
  connection->answerBytes += bytes;
  connection->stepProgress += bytes;
  if (connection->stepProgress < kBodyStep) return;
  connection->stepProgress = 0;
  connection->deadline = Clock::now() + deadlines_.bodyStep;
}

void ConnectionWatch::requestEnded(Connection* connection) {
  setDeadline(connection, Clock::now() + deadlines_.head, true);
}

void ConnectionWatch::closed(Connection* connection) {
  std::lock_guard lock(mutex_);
  stopSendingFile(*connection);
  if (connection->wasCutOff) --cutOffCount_;
  connections_.erase(connection);
}

void ConnectionWatch::setDeadline(Connection* connection, Clock::time_point deadline, bool awaitingHead) {
  {
    std::lock_guard lock(mutex_);
    if (connection->wasCutOff) return;
    stopSendingFile(*connection);
    connection->sendingAnswer = false;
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
void ConnectionWatch::stopSendingFile(Connection& connection) {
  if (!connection.sendingFile) return;
  connection.sendingFile = false;
  --fileAnswerCount_;
}

void ConnectionWatch::cutOff(Connection& connection) {
  if (connection.letGo) std::exchange(connection.letGo, nullptr)();
  ::shutdown(connection.socket, SHUT_RDWR);
  stopSendingFile(connection);
  connection.sendingAnswer = false;
  connection.deadline.reset();
  connection.wasCutOff = true;
  ++cutOffCount_;
}

// A small answer is left unread when its socket takes no more: the system
// holds what it could not send yet (the server has it take more only once
// that is gone), or its buffer is full. One on its way to a client that reads
// is taken. The answer queued longest ago goes first.
ConnectionWatch::Connection* ConnectionWatch::longestUnread(const Connection* spared) {
  std::vector<pollfd> sockets;
  std::vector<Connection*> answers;
  for (auto& [handle, connection] : connections_) {
    if (handle == spared || !connection->sendingAnswer) continue;
    sockets.push_back({connection->socket, POLLOUT, 0});
    answers.push_back(connection.get());
  }
  if (sockets.empty() || ::poll(sockets.data(), sockets.size(), 0) < 0) return nullptr;
  Connection* longest = nullptr;
  for (size_t i = 0; i < sockets.size(); ++i) {
    if (sockets[i].revents & POLLOUT) continue;
    if (!longest || answers[i]->answerStart < longest->answerStart) longest = answers[i];
  }
  return longest;
}

// The head deadline is the same for all, so the earliest deadline marks the
// longest wait.
ConnectionWatch::Connection* ConnectionWatch::longestAwaitingHead(const Connection* spared) {
  Connection* longest = nullptr;
  for (auto& [handle, connection] : connections_) {
    if (handle == spared || connection->wasCutOff || !connection->awaitingHead || !connection->deadline) continue;
    if (!longest || *connection->deadline < *longest->deadline) longest = connection.get();
  }
  return longest;
}

// The lowest average rate since the answer began: a reader that takes
// nothing falls furthest behind. Each is credited one step to begin with, so
// that an answer just begun is not taken for one that stalled.
ConnectionWatch::Connection* ConnectionWatch::slowestFileAnswer(const Connection* spared) {
  const auto now = Clock::now();
  const auto rate = [&](const Connection& c) {
    const double seconds = std::chrono::duration<double>(now - c.answerStart).count();
    return static_cast<double>(c.answerBytes + kBodyStep) / std::max(seconds, 1e-6);
  };
  Connection* slowest = nullptr;
  for (auto& [handle, connection] : connections_) {
    if (handle == spared || connection->wasCutOff || !connection->sendingFile) continue;
    if (!slowest || rate(*connection) < rate(*slowest)) slowest = connection.get();
  }
  return slowest;
}

// A client that leaves its answer unread holds its connection for nothing
// (its next requests wait unread behind it) and has shown that it does not
// read. A connection waiting for a head costs the client nothing to hold,
// and one that has waited longest is the likeliest to be forgotten. A file
// answer holds two descriptors for as long as its reader likes: the slowest reader
// holds them longest for the least. A request whose body is arriving, or an
// answer the service is still making, is left to its deadlines, and so is
// `spared`, the newcomer room is made for.
void ConnectionWatch::makeRoom(const Connection* spared) {
  while (connections_.size() - cutOffCount_ + fileAnswerCount_ > keepAtMost_) {
    Connection* victim = longestUnread(spared);
    if (!victim) victim = longestAwaitingHead(spared);
    if (!victim) victim = slowestFileAnswer(spared);
    if (!victim) return;
    cutOff(*victim);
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
