#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace drovix {

/// One character decoded from UTF-8: its code point and how many bytes it took.
struct Utf8Char {
  char32_t codePoint = 0;
  std::size_t length = 0;  ///< 0: the bytes at that place are not valid UTF-8
};

/// The character whose encoding starts at `pos`. Length 0 when the bytes
/// there are not valid UTF-8: a stray continuation byte, a sequence cut
/// short, an overlong form, a surrogate, or a value past U+10FFFF.
Utf8Char decodeUtf8(std::string_view text, std::size_t pos);

/// Appends `prefix` and `value` as `digits` lowercase hexadecimal digits:
/// ("\\x", 0x1b, 2) gives "\x1b", ("\\u", 0x202e, 4) gives "\u202e".
void appendHexEscape(std::string& out, std::string_view prefix, unsigned value, int digits);

}  // namespace drovix
