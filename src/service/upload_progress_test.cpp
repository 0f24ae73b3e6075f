#include "service/upload_progress.h"

#include <gtest/gtest.h>

#include <string>

namespace drovix {
namespace {

TEST(UploadedFractionTest, IsTheShareDoneAndNeverMoreThanOne) {
  struct Case {
    std::int64_t done, total;
    double want;
  };
  const Case cases[] = {
      {1, 4, 0.25}, {7, 20, 0.35}, {20, 20, 1.0}, {30, 20, 1.0},  // the file grew after its size was taken
      {10, 0, 1.0},                                               // any byte of an empty file
      {0, 0, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
    EXPECT_DOUBLE_EQ(uploadedFraction(c.done, c.total), c.want);
  }
}

TEST(ProgressPacerTest, OffersAtMostOneValuePerSpacingAndAlwaysTheLast) {
  using std::chrono::milliseconds;
  const ProgressPacer::Clock::time_point start = ProgressPacer::Clock::now();
  ProgressPacer pacer;
  EXPECT_TRUE(pacer.due(1, 100, start)) << "the first value";
  pacer.taken(start);
  struct Case {
    std::string name;
    milliseconds after;
    std::int64_t done;
    bool due;
  };
  const Case cases[] = {
      {"a value right after the last one taken", milliseconds(1), 2, false},
      {"just under the spacing", ProgressPacer::kProgressSpacing - milliseconds(1), 3, false},
      {"the whole body, however soon", milliseconds(1), 100, true},
      {"more than the body (the file grew)", milliseconds(1), 120, true},
      {"a full spacing later", ProgressPacer::kProgressSpacing, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pacer.due(c.done, 100, start + c.after), c.due);
  }
  // A value the screen did not take does not count: the next one may go at once.
  ProgressPacer untouched;
  EXPECT_TRUE(untouched.due(2, 100, start + milliseconds(1)));
}

}  // namespace
}  // namespace drovix
