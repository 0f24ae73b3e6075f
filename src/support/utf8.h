#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// UTF-8 in one place. Every decoder here takes the same strict view of what
/// is valid: no stray continuation byte, no sequence cut short, no overlong
/// form, no surrogate, nothing past U+10FFFF. They differ only in what they do
/// with bytes that are not, and their names say which.
namespace support::utf8 {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

/// One character decoded from UTF-8: its code point and how many bytes it took.
struct Char {
  char32_t codePoint = 0;
  std::size_t length = 0;  ///< 0: the bytes at that place are not valid UTF-8
};

/// The character whose encoding starts at `pos`; length 0 when the bytes there
/// are not valid UTF-8.
Char decodeStrict(std::string_view text, std::size_t pos);

/// The character at `pos`, advancing `pos` past it. Invalid bytes decode one
/// at a time as U+FFFD, so every byte of `text` is accounted for.
char32_t decodeReplacingInvalid(std::string_view text, std::size_t& pos);

/// Appends `c` encoded as UTF-8; a value that is no character (a surrogate,
/// past U+10FFFF) is written as U+FFFD.
void append(std::string& out, char32_t c);

/// Whether all of `text` is valid UTF-8.
bool isValid(std::string_view text);

/// Whether the character that starts at `pos` runs past the end of `text`:
/// its lead byte announces more bytes than are left and those left are all
/// continuation bytes, so the rest may still arrive.
bool endsMidCharacter(std::string_view text, std::size_t pos);

/// `pos`, moved back over continuation bytes to where a character starts, so
/// that cutting `text` there splits none. `pos` at either end stays.
std::size_t characterStartAtOrBefore(std::string_view text, std::size_t pos);

}  // namespace support::utf8
