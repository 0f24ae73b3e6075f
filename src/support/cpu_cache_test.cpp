#include "support/cpu_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_helpers.h"

namespace support {
namespace {

struct CacheEntry {
  std::string level;
  std::string type;
  std::string size;
};

/// Lays `entries` out under `dir` as Linux describes a core's caches:
/// index0, index1, ..., each with its level, type and size.
void describeCaches(const std::filesystem::path& dir, const std::vector<CacheEntry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::filesystem::path index = dir / ("index" + std::to_string(i));
    std::filesystem::create_directories(index);
    drovix::test_support::writeFile(index / "level", entries[i].level + "\n");
    drovix::test_support::writeFile(index / "type", entries[i].type + "\n");
    drovix::test_support::writeFile(index / "size", entries[i].size + "\n");
  }
}

TEST(CpuCacheTest, EachLevelsDataCacheIsReadFromTheDirectoryLinuxDescribesItIn) {
  struct Case {
    const char* name;
    std::vector<CacheEntry> entries;
    CacheLevel level;
    std::size_t expected;
  };
  const std::vector<CacheEntry> x86Core = {
      {"1", "Data", "32K"}, {"1", "Instruction", "32K"}, {"2", "Unified", "512K"}, {"3", "Unified", "32768K"}};
  const std::vector<Case> cases = {
      {"x86 core, second level", x86Core, CacheLevel::kSecond, 512 * 1024},
      {"x86 core, first level: data, not instructions", x86Core, CacheLevel::kFirst, 32 * 1024},
      {"instructions listed first", {{"1", "Instruction", "64K"}, {"1", "Data", "48K"}}, CacheLevel::kFirst, 48 * 1024},
      {"size in megabytes", {{"1", "Data", "64K"}, {"2", "Unified", "2M"}}, CacheLevel::kSecond, 2 * 1024 * 1024},
      {"size in bytes", {{"2", "Unified", "1048576"}}, CacheLevel::kSecond, 1024 * 1024},
      {"a level-2 data cache",
       {{"2", "Instruction", "256K"}, {"2", "Data", "1024K"}},
       CacheLevel::kSecond,
       1024 * 1024},
      {"first level only", {{"1", "Data", "32K"}, {"1", "Instruction", "32K"}}, CacheLevel::kSecond, 0},
      {"no caches described", {}, CacheLevel::kSecond, 0},
      {"a size it cannot read", {{"2", "Unified", "lots"}}, CacheLevel::kSecond, 0},
      {"an unknown unit", {{"2", "Unified", "1G"}}, CacheLevel::kSecond, 0},
      {"a size past any cache", {{"2", "Unified", "99999999999999999999999K"}}, CacheLevel::kSecond, 0},
  };
  for (const Case& c : cases) {
    const drovix::test_support::ScratchDirectory dir("drovix-cpu-cache-");
    describeCaches(dir.path(), c.entries);
    EXPECT_EQ(dataCacheInSysfs(dir.path().string(), c.level), c.expected) << c.name;
  }
  EXPECT_EQ(dataCacheInSysfs("/nonexistent/drovix-cpu-cache", CacheLevel::kSecond), 0u);
}

}  // namespace
}  // namespace support
