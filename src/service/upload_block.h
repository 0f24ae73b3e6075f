#pragma once

#include <cstddef>

namespace drovix {

/// Bytes of a build handed to libcurl at a time, for a core whose
/// second-level cache holds `secondLevelCacheBytes` (0: not reported).
///
/// Each block is copied twice on its way out: from the file into the block,
/// then from the block into the socket. The second copy is fast while the
/// block is still in the core's second-level cache, which the first copy
/// fills with the file's bytes as well; with a block of half the cache it
/// may be pushed out before it is sent (on one CPU the upload slowed by a
/// quarter). Each block also costs about five system calls, so smaller is
/// not better either: the block is the largest power of two within a
/// quarter of the cache, from 64 KiB (libcurl's own) to 256 KiB (more bought
/// little speed and takes memory past curl's + 2 MiB). Where the cache is
/// not reported, 64 KiB, the least likely to overflow it. bench/README.md
/// has the figures.
std::size_t uploadBlockSizeFor(std::size_t secondLevelCacheBytes);

/// The block for the CPU this runs on, asked of the system once.
std::size_t uploadBlockSize();

}  // namespace drovix
