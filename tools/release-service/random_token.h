#pragma once

#include <string>
#include <string_view>

namespace drovix::release_service {

/// `bytes` bytes from the system's cryptographic random source, as lower-case
/// hex. Aborts when no randomness can be had: every id and secret needs it.
std::string randomHex(size_t bytes);

/// Whether `text` has the form of randomHex(bytes).
bool isRandomHex(std::string_view text, size_t bytes);

}  // namespace drovix::release_service
