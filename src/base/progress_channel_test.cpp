#include "base/progress_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace drovix {
namespace {

TEST(ProgressChannelTest, OfferWithoutWaitingReceiverIsDropped) {
  ProgressChannel channel;
  EXPECT_FALSE(channel.tryOffer(0.5));
}

TEST(ProgressChannelTest, OfferReachesAWaitingReceiver) {
  ProgressChannel channel;
  std::optional<double> got;
  std::thread receiver([&] { got = channel.receive(); });
  while (!channel.tryOffer(0.25)) std::this_thread::yield();
  receiver.join();
  EXPECT_EQ(got, 0.25);
}

TEST(ProgressChannelTest, SendWaitsForAReceiverAndCloseEndsTheChain) {
  ProgressChannel channel;
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    channel.send(1.0);
    sent = true;
    channel.close();
  });
  EXPECT_EQ(channel.receive(), 1.0);
  sender.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(channel.receive(), std::nullopt);
  EXPECT_FALSE(channel.tryOffer(0.5));
}

TEST(ProgressChannelTest, CloseWakesWaitingReceiversAndFailsPendingSend) {
  ProgressChannel channel;
  std::optional<double> got = 7;
  std::thread receiver([&] { got = channel.receive(); });
  channel.close();
  receiver.join();
  EXPECT_EQ(got, std::nullopt);
  EXPECT_FALSE(channel.send(1.0));
}

TEST(ProgressChannelTest, ReceiverSeesOfferedValuesInOrderNeverMore) {
  ProgressChannel channel;
  std::vector<double> seen;
  std::thread receiver([&] {
    while (auto v = channel.receive()) seen.push_back(*v);
  });
  int delivered = 0;
  for (int i = 1; i <= 10000; ++i) delivered += channel.tryOffer(i / 10000.0);
  channel.send(1.0);
  channel.close();
  receiver.join();
  ASSERT_EQ(seen.size(), static_cast<size_t>(delivered) + 1);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
  EXPECT_EQ(seen.back(), 1.0);
}

}  // namespace
}  // namespace drovix
