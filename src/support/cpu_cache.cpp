#include "support/cpu_cache.h"

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>

#if defined(__APPLE__)
#include <sys/sysctl.h>
#endif

namespace support {

namespace {

std::string firstLineOf(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

/// "1024K", "2M" or "524288" (sysfs's way of writing a size) in bytes; 0 for
/// anything else, and for a size past any cache there is.
std::size_t sizeInBytes(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || value > (SIZE_MAX >> 20)) return 0;  // so that no shift below overflows
  const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
  if (unit.empty()) return value;
  if (unit == "K") return value << 10;
  if (unit == "M") return value << 20;
  return 0;
}

#if defined(__APPLE__)
std::size_t sysctlBytes(const char* name) {
  std::uint64_t value = 0;
  std::size_t size = sizeof value;
  if (::sysctlbyname(name, &value, &size, nullptr, 0) != 0) return 0;
  if (size == sizeof(std::uint32_t)) {  // an int on some releases
    std::uint32_t narrow = 0;
    std::memcpy(&narrow, &value, sizeof narrow);
    return narrow;
  }
  return size == sizeof value ? static_cast<std::size_t>(value) : 0;
}
#endif

}  // namespace

std::size_t dataCacheInSysfs(const std::string& cacheDir, CacheLevel level) {
  const std::string wanted = std::to_string(static_cast<int>(level));
  // index0, index1, ... are consecutive; the first missing one ends them.
  for (int index = 0;; ++index) {
    const std::string dir = cacheDir + "/index" + std::to_string(index) + "/";
    const std::string described = firstLineOf(dir + "level");
    if (described.empty()) return 0;
    const std::string type = firstLineOf(dir + "type");
    if (described == wanted && (type == "Unified" || type == "Data")) return sizeInBytes(firstLineOf(dir + "size"));
  }
}

std::size_t dataCacheBytes(CacheLevel level) {
#if defined(__APPLE__)
  const std::string name = level == CacheLevel::kFirst ? "l1dcachesize" : "l2cachesize";
  if (const std::size_t bytes = sysctlBytes(("hw.perflevel0." + name).c_str())) return bytes;
  return sysctlBytes(("hw." + name).c_str());
#elif defined(__linux__)
#if defined(_SC_LEVEL1_DCACHE_SIZE) && defined(_SC_LEVEL2_CACHE_SIZE)
  // glibc reads it from the CPU itself on x86, and from sysfs on some others.
  const long bytes = ::sysconf(level == CacheLevel::kFirst ? _SC_LEVEL1_DCACHE_SIZE : _SC_LEVEL2_CACHE_SIZE);
  if (bytes > 0) return static_cast<std::size_t>(bytes);
#endif
  return dataCacheInSysfs("/sys/devices/system/cpu/cpu0/cache", level);
#else
  (void)level;
  return 0;
#endif
}

}  // namespace support
