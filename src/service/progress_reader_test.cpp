#include "service/progress_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace drovix {
namespace {

/// A byte source over a string, read in pieces of at most `chunk` bytes.
/// With a channel, each read returns only once a receiver waits on it, so
/// that every offer after a read is taken and the test can count them.
class StringSource : public ByteSource {
 public:
  StringSource(std::string data, size_t chunk, ProgressChannel* channel = nullptr)
      : data_(std::move(data)), chunk_(chunk), channel_(channel) {}
  Result<size_t> read(char* buffer, size_t size) override {
    if (channel_) channel_->awaitReceiver();
    const size_t n = std::min({size, chunk_, data_.size() - pos_});
    std::copy_n(data_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }
  Status rewind() override {
    pos_ = 0;
    return {};
  }

 private:
  std::string data_;
  size_t chunk_;
  ProgressChannel* channel_;
  size_t pos_ = 0;
};

void readToTheEnd(ProgressReader& reader) {
  char buf[64];
  while (true) {
    Result<size_t> got = reader.read(buf, sizeof buf);
    ASSERT_TRUE(got.ok());
    if (*got == 0) return;
  }
}

/// Reads `reader` to its end while a receiver waits on the channel, and
/// returns the fractions the receiver got.
std::vector<double> offersWhileReading(ProgressReader& reader, ProgressChannel& channel) {
  std::vector<double> seen;
  std::thread receiver([&] {
    while (auto v = channel.receive()) seen.push_back(*v);
  });
  readToTheEnd(reader);
  channel.close();
  receiver.join();
  return seen;
}

TEST(ProgressReaderTest, CountsWithoutAChannel) {
  StringSource source(std::string(100, 'x'), 30);
  ProgressReader reader(source, 100, nullptr);
  readToTheEnd(reader);
  EXPECT_EQ(reader.uploaded(), 100);
}

TEST(ProgressReaderTest, OffersTheFractionAfterEachReadClampedToOne) {
  struct Case {
    std::string name;
    size_t bytes;
    std::int64_t total;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"exact size", 20, 20, {7 / 20.0, 14 / 20.0, 1.0}},
      {"a file that grew after its size was taken", 20, 10, {0.7, 1.0, 1.0}},
      {"a size of 0", 10, 0, {1.0, 1.0}},
      {"an empty file", 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressChannel channel;
    StringSource source(std::string(c.bytes, 'x'), 7, &channel);
    ProgressReader reader(source, c.total, &channel);
    EXPECT_EQ(offersWhileReading(reader, channel), c.want);
    EXPECT_EQ(reader.uploaded(), static_cast<std::int64_t>(c.bytes));
  }
}

TEST(ProgressReaderTest, RewindStartsCountingAgain) {
  StringSource source(std::string(50, 'x'), 64);
  ProgressReader reader(source, 50, nullptr);
  readToTheEnd(reader);
  ASSERT_TRUE(reader.rewind().ok());
  EXPECT_EQ(reader.uploaded(), 0);
  readToTheEnd(reader);
  EXPECT_EQ(reader.uploaded(), 50);
}

}  // namespace
}  // namespace drovix
