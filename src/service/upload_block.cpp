#include "service/upload_block.h"

#include <bit>

#include "support/cpu_cache.h"

namespace drovix {

namespace {

constexpr std::size_t kSmallestBlock = 64 * 1024;
constexpr std::size_t kLargestBlock = 256 * 1024;

}  // namespace

std::size_t uploadBlockSizeFor(std::size_t secondLevelCacheBytes) {
  const std::size_t quarter = secondLevelCacheBytes / 4;
  if (quarter < kSmallestBlock) return kSmallestBlock;
  if (quarter > kLargestBlock) return kLargestBlock;
  return std::bit_floor(quarter);
}

std::size_t uploadBlockSize() {
  static const std::size_t block = uploadBlockSizeFor(support::dataCacheBytes(support::CacheLevel::kSecond));
  return block;
}

}  // namespace drovix
