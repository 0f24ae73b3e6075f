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

}  // namespace
}  // namespace drovix
