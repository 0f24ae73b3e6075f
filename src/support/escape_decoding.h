#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

/// Text read as the formats servers write it would have it read: with each
/// character, the bytes of the original text that spell it, so that what is
/// found in the reading can be told apart in the original.
namespace support::escapes {

/// Stands for a byte that is not part of valid UTF-8: this value plus the byte,
/// beyond every code point, so that it equals only the same byte.
inline constexpr char32_t kByteOutsideUtf8 = 0x110000;

/// Stands for an escape that the end of the text cuts short ("%2", "&#x6",
/// "\u00"): had the text gone on, it could have spelled any character.
inline constexpr char32_t kEscapeCutShort = kByteOutsideUtf8 + 0x100;

/// Whether more could have followed a text: one kept up to a limit, or whose
/// sending broke off, ends wherever the cut fell.
enum class TextEnd {
  kWhole,     ///< nothing follows
  kMayBeCut,  ///< an escape at the end may be the beginning of a longer one
};

/// A character and the bytes [begin, end) of the original text that spell it.
struct SpelledChar {
  char32_t value = 0;  ///< a code point, or kByteOutsideUtf8 plus a byte
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

/// The characters of `text` (at most 4 GiB) as written: UTF-8 decoded, each
/// byte that is not valid UTF-8 a character of its own.
std::vector<SpelledChar> charactersOf(std::string_view text);

/// `chars` with one layer of escapes read, each escape becoming the character
/// it stands for and spanning all the bytes of its spelling:
///  - JSON: "\u00e4" in either case (a surrogate pair as one character),
///    "\/", "\"", "\\", "\b", "\f", "\n", "\r", "\t";
///  - percent: "%5F" in either case; the bytes of escapes in a row that form
///    UTF-8 ("%C3%A4") as one character;
///  - HTML: "&#95;", "&#x5F;" (any zeros, ";" optional, as browsers read them),
///    and the named references of the ASCII characters ("&lowbar;", "&amp;";
///    the legacy "&amp", "&lt", "&gt", "&quot" and "&nbsp" also without ";").
/// With TextEnd::kMayBeCut, an escape's beginning that runs to the end of
/// `chars` ("\u00", "%C3%A", "&#x0", "&low", and "&#x6", which more digits
/// would change) becomes one kEscapeCutShort spanning its bytes; so does one
/// whose rest a kEscapeCutShort ending `chars` may hold ("%" before it).
/// Every escape takes two characters or more, so the result is shorter, or
/// ends in kEscapeCutShort where `chars` did not, exactly when something was
/// read. Linear in the length of `chars`.
std::vector<SpelledChar> decodeEscapes(const std::vector<SpelledChar>& chars, TextEnd end);

}  // namespace support::escapes
