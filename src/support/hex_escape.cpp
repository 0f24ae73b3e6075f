#include "support/hex_escape.h"

namespace support {

std::string hexOfBytes(std::string_view bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    hex += hexDigit(b >> 4);
    hex += hexDigit(b);
  }
  return hex;
}

void appendHexEscape(std::string& out, std::string_view prefix, unsigned value, int digits) {
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hexDigit(value >> shift);
}

}  // namespace support
