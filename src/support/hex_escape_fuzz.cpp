// Any bytes in hexadecimal read back as themselves, two lowercase digits
// each; and an escape of any value holds the prefix, then as many lowercase
// digits as asked for, of the value's lowest bits.
//
// Input: the digit count (one byte, 0 to 8) and the value (four bytes) of
// an escape, then the bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/hex_escape.h"

namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  std::abort();  // upper case, or no digit at all
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int digits = data[0] % 9;
  const unsigned value = static_cast<unsigned>(data[1]) << 24 | data[2] << 16 | data[3] << 8 | data[4];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 5, size - 5);

  const std::string hex = support::hexOfBytes(bytes);
  if (hex.size() != 2 * bytes.size()) std::abort();
  for (size_t i = 0; i < bytes.size(); ++i) {
    if ((digitValue(hex[2 * i]) << 4 | digitValue(hex[2 * i + 1])) != static_cast<unsigned char>(bytes[i])) {
      std::abort();
    }
  }

  std::string escape = "kept";
  support::appendHexEscape(escape, "\\u", value, digits);
  if (escape.size() != 6 + static_cast<size_t>(digits) || escape.compare(0, 6, "kept\\u") != 0) std::abort();
  unsigned long long read = 0;
  for (int i = 0; i < digits; ++i) read = read << 4 | static_cast<unsigned>(digitValue(escape[6 + i]));
  const unsigned long long mask = digits == 8 ? 0xffffffffull : (1ull << (4 * digits)) - 1;
  if (read != (value & mask)) std::abort();
  return 0;
}
