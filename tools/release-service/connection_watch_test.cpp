// The watch's choices, over socket pairs: the watch holds one end as a
// connection's socket, the test reads the other as its client would.

#include "connection_watch.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace drovix::release_service {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

/// One connection: its socket, in the watch, and the client's end.
class WatchedPair {
 public:
  explicit WatchedPair(ConnectionWatch& watch) : watch_(watch) {
    int ends[2] = {-1, -1};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    socket_ = ends[0];
    client_ = ends[1];
    connection_ = watch_.opened(socket_);
  }
  ~WatchedPair() {
    watch_.closed(connection_);
    ::close(socket_);
    ::close(client_);
  }
  WatchedPair(const WatchedPair&) = delete;
  WatchedPair& operator=(const WatchedPair&) = delete;

  ConnectionWatch::Connection* connection() const { return connection_; }

  /// Its request has come and its answer, a file, is being sent.
  void sendingFile() {
    watch_.headArrived(connection_);
    watch_.answering(connection_);
    watch_.sending(connection_, true);
  }

  /// Its request has come and a small answer is queued: `unread`, the client
  /// has taken nothing and the socket takes no more.
  void sendingSmallAnswer(bool unread) {
    watch_.headArrived(connection_);
    watch_.answering(connection_);
    watch_.sending(connection_, false);
    if (!unread) return;
    const std::string answers(64 * 1024, 'a');
    while (::send(socket_, answers.data(), answers.size(), MSG_DONTWAIT) > 0) {
    }
  }

  /// Whether the client sees the connection's end within `patience`.
  bool clientSeesTheEnd(milliseconds patience) const {
    const timeval wait{static_cast<time_t>(patience.count() / 1000),
                       static_cast<suseconds_t>(patience.count() % 1000 * 1000)};
    ::setsockopt(client_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char byte;
    return ::recv(client_, &byte, 1, 0) == 0;
  }
  /// Whether the client has seen the end by now (after what was sent before
  /// it), without waiting.
  bool clientHasSeenTheEnd() const {
    char buffer[64 * 1024];
    ssize_t got = 0;
    while ((got = ::recv(client_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
    }
    return got == 0;
  }

 private:
  ConnectionWatch& watch_;
  int socket_ = -1;
  int client_ = -1;
  ConnectionWatch::Connection* connection_ = nullptr;
};

TEST(ConnectionWatchTest, AnAnswerItsClientStopsTakingIsCutOffAfterTheBodyDeadline) {
  // Long beside the 10 ms between the steps of the answer taken at its pace.
  ConnectionWatch watch({seconds(60), milliseconds(500)}, 100);
  WatchedPair taking(watch);
  WatchedPair stalled(watch);
  taking.sendingFile();
  stalled.sendingFile();
  // Only against a hang: the stalled one is cut off after 500 ms.
  for (int i = 0; i < 1000 && !stalled.clientSeesTheEnd(milliseconds(10)); ++i) {
    watch.answerSent(taking.connection(), kBodyStep);
  }
  EXPECT_TRUE(stalled.clientHasSeenTheEnd());
  EXPECT_FALSE(taking.clientHasSeenTheEnd()) << "an answer taken at its pace is kept";
}

TEST(ConnectionWatchTest, PastItsRoomItCutsOffTheLongestIdleThenTheSlowestDownloadForEachNewcomer) {
  // Room for five descriptors: an idle connection, and two downloads of two each.
  ConnectionWatch watch({seconds(60), seconds(60)}, 5);
  WatchedPair idle(watch);
  WatchedPair fast(watch);
  WatchedPair slow(watch);
  fast.sendingFile();
  slow.sendingFile();
  watch.answerSent(fast.connection(), 1 << 20);
  watch.answerSent(slow.connection(), 1024);
  EXPECT_FALSE(idle.clientHasSeenTheEnd() || fast.clientHasSeenTheEnd() || slow.clientHasSeenTheEnd());

  const WatchedPair first(watch);
  EXPECT_TRUE(idle.clientHasSeenTheEnd()) << "an idle connection goes before any download";
  EXPECT_FALSE(slow.clientHasSeenTheEnd());
  watch.headArrived(first.connection());  // as a client's request comes at once

  const WatchedPair second(watch);
  EXPECT_TRUE(slow.clientHasSeenTheEnd()) << "then the download taken most slowly";
  EXPECT_FALSE(fast.clientHasSeenTheEnd());
  EXPECT_FALSE(first.clientHasSeenTheEnd() || second.clientHasSeenTheEnd()) << "the newcomers are kept";
}

TEST(ConnectionWatchTest, PastItsRoomItCutsOffAnAnswerLeftUnreadBeforeAnIdleConnection) {
  ConnectionWatch watch({seconds(60), seconds(60)}, 3);
  WatchedPair idle(watch);
  WatchedPair unread(watch);
  WatchedPair onItsWay(watch);
  unread.sendingSmallAnswer(true);
  onItsWay.sendingSmallAnswer(false);

  WatchedPair first(watch);
  EXPECT_TRUE(unread.clientHasSeenTheEnd()) << "an answer left unread goes before an idle connection";
  EXPECT_FALSE(idle.clientHasSeenTheEnd());
  watch.headArrived(first.connection());

  const WatchedPair second(watch);
  EXPECT_TRUE(idle.clientHasSeenTheEnd()) << "then the idle one";
  EXPECT_FALSE(onItsWay.clientHasSeenTheEnd()) << "an answer the socket still takes is on its way";
}

}  // namespace
}  // namespace drovix::release_service
