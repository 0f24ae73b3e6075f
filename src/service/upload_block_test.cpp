#include "service/upload_block.h"

#include <gtest/gtest.h>

#include <vector>

namespace drovix {
namespace {

constexpr std::size_t kKiB = 1024;

TEST(UploadBlockTest, TheBlockIsTheLargestPowerOfTwoWithinAQuarterOfTheCacheFrom64To256KiB) {
  struct Case {
    std::size_t cache;
    std::size_t block;
  };
  const std::vector<Case> cases = {
      {0, 64 * kKiB},              // not reported
      {256 * kKiB, 64 * kKiB},     // a quarter below the smallest block
      {512 * kKiB, 128 * kKiB},    // a quarter
      {768 * kKiB, 128 * kKiB},    // a quarter is 192 KiB: down to a power of two
      {1024 * kKiB, 256 * kKiB},   // a quarter
      {1280 * kKiB, 256 * kKiB},   // a quarter is 320 KiB: down to the largest block
      {2048 * kKiB, 256 * kKiB},   // the largest block
      {16384 * kKiB, 256 * kKiB},  // a cache shared by a cluster of cores
      {1000, 64 * kKiB},           // reported in a unit no one uses
  };
  for (const Case& c : cases) EXPECT_EQ(uploadBlockSizeFor(c.cache), c.block) << c.cache << " bytes of cache";
}

}  // namespace
}  // namespace drovix
