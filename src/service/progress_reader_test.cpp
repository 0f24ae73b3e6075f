#include "service/progress_reader.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace drovix {
namespace {

/// A byte source over a string, read in pieces of at most `chunk` bytes, each
/// read taking a little while as a disk would, so that a receiver is waiting.
class StringSource : public ByteSource {
 public:
  StringSource(std::string data, size_t chunk) : data_(std::move(data)), chunk_(chunk) {}
  ReadResult Read(char* buffer, size_t size) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const size_t n = std::min({size, chunk_, data_.size() - pos_});
    std::copy_n(data_.data() + pos_, n, buffer);
    pos_ += n;
    return {static_cast<std::int64_t>(n), std::nullopt};
  }
  Status Rewind() override {
    pos_ = 0;
    return std::nullopt;
  }

 private:
  std::string data_;
  size_t chunk_;
  size_t pos_ = 0;
};

/// Reads `reader` to its end while a receiver waits on the channel, and
/// returns the fractions the receiver got.
std::vector<double> drain(progressReader& reader, ProgressChannel& channel) {
  std::vector<double> seen;
  std::thread receiver([&] {
    while (auto v = channel.receive()) seen.push_back(*v);
  });
  // Once this marker is taken the receiver is running and waits again soon.
  channel.send(-1);
  char buf[64];
  while (reader.Read(buf, sizeof buf).count > 0) {
  }
  channel.close();
  receiver.join();
  seen.erase(seen.begin());
  return seen;
}

TEST(ProgressReaderTest, CountsWithoutAChannel) {
  StringSource source(std::string(100, 'x'), 30);
  progressReader reader(source, 100, nullptr);
  char buf[64];
  while (reader.Read(buf, sizeof buf).count > 0) {
  }
  EXPECT_EQ(reader.uploaded, 100);
}

TEST(ProgressReaderTest, OffersGrowingFractionsClampedToOne) {
  struct Case {
    size_t bytes;
    std::int64_t total;
  };
  // Exact size, a file that grew after its size was taken, and a size of 0.
  for (const Case c : {Case{1000, 1000}, Case{1000, 400}, Case{10, 0}}) {
    StringSource source(std::string(c.bytes, 'x'), 7);
    ProgressChannel channel;
    progressReader reader(source, c.total, &channel);
    const auto seen = drain(reader, channel);
    EXPECT_EQ(reader.uploaded, static_cast<std::int64_t>(c.bytes));
    EXPECT_FALSE(seen.empty());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_GT(seen[i], 0.0);
      EXPECT_LE(seen[i], 1.0);
      if (i > 0) {
        EXPECT_LE(seen[i - 1], seen[i]);
      }
    }
  }
}

TEST(ProgressReaderTest, EmptyReadsOfferNothing) {
  StringSource source("", 7);
  ProgressChannel channel;
  progressReader reader(source, 0, &channel);
  EXPECT_TRUE(drain(reader, channel).empty());
}

}  // namespace
}  // namespace drovix
