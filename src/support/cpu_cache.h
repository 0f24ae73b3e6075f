#pragma once

#include <cstddef>
#include <string>

namespace support {

/// Bytes of the second-level cache of the CPU this runs on, as the system
/// reports it, or 0 where it reports none (many virtual machines on ARM,
/// systems other than Linux and macOS). Where cores differ (performance and
/// efficiency cores), Linux answers for the first core and macOS for the
/// performance cores.
std::size_t secondLevelCacheBytes();

/// The second-level cache that Linux describes under `cacheDir` (a core's
/// .../cpuN/cache, one indexN directory per cache holding its `level`,
/// `type` and `size`): the bytes of its data or unified level-2 cache, or 0
/// where none is described.
std::size_t secondLevelCacheInSysfs(const std::string& cacheDir);

}  // namespace support
