// Any bytes in base64 read back as themselves, in either alphabet: four
// digits for each three bytes begun, "=" only as the padding at the end, and
// the alphabets apart only in their last two digits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/base64.h"

namespace {

/// The value of a digit of `alphabet`, or -1.
int digitValue(char c, support::Base64Alphabet alphabet) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  const bool standard = alphabet == support::Base64Alphabet::kStandard;
  if (c == (standard ? '+' : '-')) return 62;
  if (c == (standard ? '/' : '_')) return 63;
  return -1;
}

/// `digits` read back, or a text that differs from every input when a digit
/// or the padding is out of place.
std::string decoded(std::string_view digits, support::Base64Alphabet alphabet) {
  std::string out;
  if (digits.size() % 4 != 0) std::abort();
  for (size_t i = 0; i < digits.size(); i += 4) {
    const bool last = i + 4 == digits.size();
    unsigned group = 0;
    size_t padding = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = digits[i + k];
      if (c == '=') {
        if (!last || k < 2) std::abort();
        ++padding;
        group <<= 6;
        continue;
      }
      if (padding > 0) std::abort();  // a digit after the padding
      const int value = digitValue(c, alphabet);
      if (value < 0) std::abort();
      group = group << 6 | static_cast<unsigned>(value);
    }
    // The bits the padding stands in for are zero: one spelling per input.
    if ((padding == 1 && (group & 0xff)) || (padding == 2 && (group & 0xffff))) std::abort();
    for (size_t k = 0; k < 3 - padding; ++k) out += static_cast<char>(group >> (16 - 8 * k));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string standard = support::base64(bytes, support::Base64Alphabet::kStandard);
  const std::string urlSafe = support::base64(bytes, support::Base64Alphabet::kUrlSafe);
  if (standard.size() != (size + 2) / 3 * 4 || urlSafe.size() != standard.size()) std::abort();
  if (decoded(standard, support::Base64Alphabet::kStandard) != bytes) std::abort();
  if (decoded(urlSafe, support::Base64Alphabet::kUrlSafe) != bytes) std::abort();
  for (size_t i = 0; i < standard.size(); ++i) {
    const char s = standard[i], u = urlSafe[i];
    if (s == u ? s == '+' || s == '/' : !((s == '+' && u == '-') || (s == '/' && u == '_'))) std::abort();
  }
  return 0;
}
