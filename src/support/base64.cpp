#include "support/base64.h"

#include <algorithm>

namespace support {

std::string base64(std::string_view bytes, Base64Alphabet alphabet) {
  constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  constexpr std::string_view kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const std::string_view digits = alphabet == Base64Alphabet::kStandard ? kStandard : kUrlSafe;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t taken = std::min<std::size_t>(3, bytes.size() - i);
    unsigned group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < taken ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    // Three bytes make four digits; one or two make two or three, then padding.
    for (std::size_t k = 0; k < 4; ++k) out += k <= taken ? digits[(group >> (18 - 6 * k)) & 0x3f] : '=';
  }
  return out;
}

}  // namespace support
