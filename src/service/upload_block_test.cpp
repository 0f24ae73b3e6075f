#include "service/upload_block.h"

#include <gtest/gtest.h>

#include <vector>

namespace drovix {
namespace {

constexpr std::size_t KiB = 1024;

TEST(UploadBlockTest, TheBlockIsTheLargestPowerOfTwoWithinAQuarterOfTheCacheFrom64To256KiB) {
  struct Case {
    std::size_t cache;
    std::size_t block;
  };
  const std::vector<Case> cases = {
      {0, 64 * KiB},             // not reported
      {256 * KiB, 64 * KiB},     // a quarter below the smallest block
      {512 * KiB, 128 * KiB},    // a quarter
      {768 * KiB, 128 * KiB},    // a quarter is 192 KiB: down to a power of two
      {1024 * KiB, 256 * KiB},   // a quarter
      {1280 * KiB, 256 * KiB},   // a quarter is 320 KiB: down to the largest block
      {2048 * KiB, 256 * KiB},   // the largest block
      {16384 * KiB, 256 * KiB},  // a cache shared by a cluster of cores
      {1000, 64 * KiB},          // reported in a unit no one uses
  };
  for (const Case& c : cases) EXPECT_EQ(uploadBlockSizeFor(c.cache), c.block) << c.cache << " bytes of cache";
}

}  // namespace
}  // namespace drovix
