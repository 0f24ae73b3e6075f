#include "support/hex_escape.h"

namespace support {

void appendHexEscape(std::string& out, std::string_view prefix, unsigned value, int digits) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xf];
}

}  // namespace support
