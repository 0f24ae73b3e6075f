#pragma once

#include <string>

namespace drovix::release_service {

/// `bytes` bytes from the system's cryptographic random source, as lower-case
/// hex. Aborts when no randomness can be had: every id and secret needs it.
std::string randomHex(size_t bytes);

}  // namespace drovix::release_service
