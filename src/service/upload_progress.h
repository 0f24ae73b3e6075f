#pragma once

#include <cstdint>

namespace drovix {

/// The fraction of an upload of `total` bytes that `done` bytes are, for the
/// progress bar: never more than 1.0, which a file that grew after its size
/// was taken, or any byte of a file of size 0, gives.
double uploadedFraction(std::int64_t done, std::int64_t total);

}  // namespace drovix
