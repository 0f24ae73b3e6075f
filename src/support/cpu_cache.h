#pragma once

#include <cstddef>
#include <string>

namespace support {

/// The data caches of a core that a program's speed may hang on.
enum class CacheLevel { kFirst = 1, kSecond = 2 };

/// Bytes of the data (or unified) cache at `level` of the CPU this runs on,
/// as the system reports it, or 0 where it reports none (many virtual
/// machines on ARM, systems other than Linux and macOS). Where cores differ
/// (performance and efficiency cores), Linux answers for the first core and
/// macOS for the performance cores.
std::size_t dataCacheBytes(CacheLevel level);

/// The cache at `level` that Linux describes under `cacheDir` (a core's
/// .../cpuN/cache, one indexN directory per cache holding its `level`,
/// `type` and `size`): the bytes of its data or unified cache there, or 0
/// where none is described.
std::size_t dataCacheInSysfs(const std::string& cacheDir, CacheLevel level);

}  // namespace support
