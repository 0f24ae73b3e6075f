#include "tui/runtime/message_queue.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace tui {
namespace {

/// A new queue; the test stops when none can be made.
std::shared_ptr<MessageQueue> newQueue() {
  Result<std::shared_ptr<MessageQueue>> created = MessageQueue::create();
  if (!created.ok()) ADD_FAILURE() << created.error().message();
  return created.ok() ? *created : nullptr;
}

/// Blocks until the queue signals a waiting message, then clears the signal.
void awaitWake(MessageQueue& q) {
  pollfd fd = {q.wakeFd(), POLLIN, 0};
  ASSERT_EQ(poll(&fd, 1, -1), 1);
  q.clearWake();
}

TEST(MessageQueueTest, SenderWaitsUntilItsMessageIsTaken) {
  const auto q = newQueue();
  ASSERT_TRUE(q);
  std::atomic<bool> returned = false;
  bool delivered = false;
  std::thread sender([&] {
    delivered = q->send(Msg(std::string("hello")));
    returned = true;
  });
  awaitWake(*q);
  EXPECT_FALSE(returned) << "send returned before its message was taken";
  const auto msg = q->tryTake();
  sender.join();
  ASSERT_TRUE(msg);
  EXPECT_EQ(std::any_cast<std::string>(*msg), "hello");
  EXPECT_TRUE(delivered);
}

TEST(MessageQueueTest, MessagesAreTakenInTheOrderTheyArrived) {
  const auto q = newQueue();
  ASSERT_TRUE(q);
  std::thread first([&] { q->send(Msg(1)); });
  awaitWake(*q);
  std::thread second([&] { q->send(Msg(2)); });
  awaitWake(*q);
  EXPECT_EQ(std::any_cast<int>(*q->tryTake()), 1);
  EXPECT_EQ(std::any_cast<int>(*q->tryTake()), 2);
  EXPECT_FALSE(q->tryTake());
  first.join();
  second.join();
}

TEST(MessageQueueTest, CloseReleasesWaitingSendersAndDropsTheirMessages) {
  const auto q = newQueue();
  ASSERT_TRUE(q);
  bool delivered = true;
  std::thread sender([&] { delivered = q->send(Msg(1)); });
  awaitWake(*q);
  q->close();
  sender.join();
  EXPECT_FALSE(delivered);
  EXPECT_FALSE(q->tryTake());
}

TEST(MessageQueueTest, SendAfterCloseReturnsAtOnce) {
  const auto q = newQueue();
  ASSERT_TRUE(q);
  q->close();
  EXPECT_FALSE(q->send(Msg(1)));
  EXPECT_FALSE(q->tryTake());
}

}  // namespace
}  // namespace tui
