#pragma once

#include <string>
#include <string_view>

namespace support {

enum class HexCase { kLower, kUpper };

/// The hexadecimal digit of `value`'s lowest four bits.
constexpr char hexDigit(unsigned value, HexCase letters = HexCase::kLower) {
  constexpr const char* kDigits[] = {"0123456789abcdef", "0123456789ABCDEF"};
  return kDigits[letters == HexCase::kUpper][value & 0xf];
}

/// `bytes` as two lowercase hexadecimal digits each: "\x01\xab" gives "01ab".
std::string hexOfBytes(std::string_view bytes);

/// Appends `prefix` and `value` as `digits` lowercase hexadecimal digits:
/// ("\\x", 0x1b, 2) gives "\x1b", ("\\u", 0x202e, 4) gives "\u202e".
void appendHexEscape(std::string& out, std::string_view prefix, unsigned value, int digits);

}  // namespace support
