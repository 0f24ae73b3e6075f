#include "support/escape_decoding.h"

#include <algorithm>
#include <string>

#include "support/utf8.h"

namespace support::escapes {

namespace {

/// An escape read at some place: the character it stands for and how many
/// characters spell it (0: none starts there).
struct Read {
  char32_t value = 0;
  std::size_t length = 0;
};

int digitValue(char32_t c, int base) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (base == 16 && c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (base == 16 && c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

/// The value of the `count` hexadecimal digits at `pos`, or -1.
long hexAt(const std::vector<SpelledChar>& in, std::size_t pos, std::size_t count) {
  if (pos + count > in.size()) return -1;
  long value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    const int digit = digitValue(in[i].value, 16);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool isAt(const std::vector<SpelledChar>& in, std::size_t pos, char32_t c) {
  return pos < in.size() && in[pos].value == c;
}

bool isSurrogate(long c) { return c >= 0xd800 && c <= 0xdfff; }

Read jsonEscapeAt(const std::vector<SpelledChar>& in, std::size_t i) {
  if (i + 1 >= in.size()) return {};
  switch (in[i + 1].value) {
    case '"': return {'"', 2};
    case '\\': return {'\\', 2};
    case '/': return {'/', 2};
    case 'b': return {'\b', 2};
    case 'f': return {'\f', 2};
    case 'n': return {'\n', 2};
    case 'r': return {'\r', 2};
    case 't': return {'\t', 2};
    case 'u': break;
    default: return {};
  }
  const long unit = hexAt(in, i + 2, 4);
  if (unit < 0) return {};
  if (unit >= 0xd800 && unit <= 0xdbff && isAt(in, i + 6, '\\') && isAt(in, i + 7, 'u')) {
    const long low = hexAt(in, i + 8, 4);
    if (low >= 0xdc00 && low <= 0xdfff)
      return {static_cast<char32_t>(0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00)), 12};
  }
  // A lone surrogate stays one: it is no character, and equals none.
  return {static_cast<char32_t>(unit), 6};
}

Read percentEscapeAt(const std::vector<SpelledChar>& in, std::size_t i) {
  const long lead = hexAt(in, i + 1, 2);
  if (lead < 0) return {};
  if (lead < 0x80) return {static_cast<char32_t>(lead), 3};
  // The bytes of one UTF-8 character, each escaped: read as that character.
  std::string bytes(1, static_cast<char>(lead));
  for (std::size_t at = i + 3; bytes.size() < 4 && isAt(in, at, '%'); at += 3) {
    const long next = hexAt(in, at + 1, 2);
    if (next < 0x80 || next > 0xbf) break;
    bytes += static_cast<char>(next);
  }
  if (const utf8::Char c = utf8::decodeStrict(bytes, 0); c.length != 0) return {c.codePoint, 3 * c.length};
  return {kByteOutsideUtf8 + static_cast<char32_t>(lead), 3};
}

struct NamedReference {
  std::string_view name;
  char32_t value;
};

/// HTML's names for the ASCII characters, and for the hyphens and the
/// no-break space, which read like ASCII ones.
// Laid out by hand, a character's names side by side; clang-format would give each a row.
// clang-format off
constexpr NamedReference kNamedReferences[] = {
    {"Tab", '\t'}, {"NewLine", '\n'}, {"excl", '!'}, {"quot", '"'}, {"QUOT", '"'}, {"num", '#'}, {"dollar", '$'},
    {"percnt", '%'}, {"amp", '&'}, {"AMP", '&'}, {"apos", '\''}, {"lpar", '('}, {"rpar", ')'},
    {"ast", '*'}, {"midast", '*'},
    {"plus", '+'}, {"comma", ','}, {"period", '.'}, {"sol", '/'}, {"colon", ':'}, {"semi", ';'},
    {"lt", '<'}, {"LT", '<'}, {"equals", '='}, {"gt", '>'}, {"GT", '>'}, {"quest", '?'}, {"commat", '@'},
    {"lsqb", '['}, {"lbrack", '['}, {"bsol", '\\'}, {"rsqb", ']'}, {"rbrack", ']'}, {"Hat", '^'},
    {"lowbar", '_'}, {"UnderBar", '_'},
    {"grave", '`'}, {"DiacriticalGrave", '`'},
    {"lcub", '{'}, {"lbrace", '{'},
    {"verbar", '|'}, {"vert", '|'}, {"VerticalLine", '|'},
    {"rcub", '}'}, {"rbrace", '}'},
    {"nbsp", 0xa0}, {"NonBreakingSpace", 0xa0},
    {"hyphen", 0x2010}, {"dash", 0x2010}, {"minus", 0x2212},
};
// clang-format on

/// The names browsers also read without the closing ";".
constexpr std::string_view kLegacyNames[] = {"amp", "AMP", "lt", "LT", "gt", "GT", "quot", "QUOT", "nbsp"};

constexpr std::size_t kLongestName = 16;  // "DiacriticalGrave", "NonBreakingSpace"

const NamedReference* namedReference(std::string_view name) {
  const auto* found = std::find_if(std::begin(kNamedReferences), std::end(kNamedReferences),
                                   [&](const NamedReference& r) { return r.name == name; });
  return found == std::end(kNamedReferences) ? nullptr : found;
}

bool isAsciiAlphanumeric(char32_t c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

Read numericReferenceAt(const std::vector<SpelledChar>& in, std::size_t i) {
  std::size_t at = i + 2;
  const int base = isAt(in, at, 'x') || isAt(in, at, 'X') ? 16 : 10;
  if (base == 16) ++at;
  const std::size_t digitsStart = at;
  char32_t value = 0;
  for (int digit; at < in.size() && (digit = digitValue(in[at].value, base)) >= 0; ++at) {
    value = std::min<char32_t>(value * base + digit, 0x110000);  // past the last code point stays past it
  }
  if (at == digitsStart || value == 0 || value > 0x10ffff || isSurrogate(value)) return {};
  if (isAt(in, at, ';')) ++at;
  return {value, at - i};
}

Read htmlReferenceAt(const std::vector<SpelledChar>& in, std::size_t i) {
  if (isAt(in, i + 1, '#')) return numericReferenceAt(in, i);
  std::string name;
  for (std::size_t at = i + 1; at < in.size() && name.size() <= kLongestName && isAsciiAlphanumeric(in[at].value);
       ++at) {
    name += static_cast<char>(in[at].value);
  }
  if (isAt(in, i + 1 + name.size(), ';')) {
    if (const NamedReference* found = namedReference(name)) return {found->value, name.size() + 2};
  }
  for (const std::string_view legacy : kLegacyNames) {
    if (std::string_view(name).starts_with(legacy)) return {namedReference(legacy)->value, legacy.size() + 1};
  }
  return {};
}

/// How many hexadecimal digits, up to `most`, stand in a row from `pos` on,
/// before `end`.
std::size_t hexDigitsAt(const std::vector<SpelledChar>& in, std::size_t pos, std::size_t end, std::size_t most) {
  std::size_t count = 0;
  while (count < most && pos + count < end && digitValue(in[pos + count].value, 16) >= 0) ++count;
  return count;
}

/// "\", "\u" and fewer than four digits, or a high surrogate that a low one
/// may still follow.
bool jsonEscapeCutShort(const std::vector<SpelledChar>& in, std::size_t i, std::size_t end) {
  const auto unitCutShort = [&](std::size_t at) {  // `at` is past a backslash
    if (at == end) return true;
    if (in[at].value != 'u') return false;
    const std::size_t digits = hexDigitsAt(in, at + 1, end, 4);
    return digits < 4 && at + 1 + digits == end;
  };
  if (unitCutShort(i + 1)) return true;
  if (!isAt(in, i + 1, 'u')) return false;
  const long unit = hexAt(in, i + 2, 4);
  if (unit < 0xd800 || unit > 0xdbff || i + 6 > end) return false;
  return i + 6 == end || (in[i + 6].value == '\\' && unitCutShort(i + 7));
}

/// "%" and fewer than two digits, after the escaped bytes of a character
/// that needs more of them, or those bytes alone.
bool percentEscapeCutShort(const std::vector<SpelledChar>& in, std::size_t i, std::size_t end) {
  std::string bytes;
  for (std::size_t at = i; at < end && in[at].value == '%'; at += 3) {
    const std::size_t digits = hexDigitsAt(in, at + 1, end, 2);
    if (digits < 2) return at + 1 + digits == end && (bytes.empty() || utf8::endsMidCharacter(bytes, 0));
    bytes += static_cast<char>(hexAt(in, at + 1, 2));
    if (!utf8::endsMidCharacter(bytes, 0)) return false;
    if (at + 3 == end) return true;
  }
  return false;
}

/// "&", "&#", "&#x" and digits that more would change, or the beginning of
/// a name, or a whole name whose ";" is still to come.
bool htmlReferenceCutShort(const std::vector<SpelledChar>& in, std::size_t i, std::size_t end) {
  std::size_t at = i + 1;
  if (isAt(in, at, '#')) {
    ++at;
    const int base = isAt(in, at, 'x') || isAt(in, at, 'X') ? 16 : 10;
    if (base == 16) ++at;
    char32_t value = 0;
    for (int digit; at < end && (digit = digitValue(in[at].value, base)) >= 0; ++at) {
      value = std::min<char32_t>(value * base + digit, 0x110000);
    }
    return at == end && value <= 0x10ffff;
  }
  std::string name;
  for (; at < end && name.size() <= kLongestName && isAsciiAlphanumeric(in[at].value); ++at) {
    name += static_cast<char>(in[at].value);
  }
  if (at != end) return false;
  const bool readWithoutSemicolon =
      std::find(std::begin(kLegacyNames), std::end(kLegacyNames), name) != std::end(kLegacyNames);
  return std::any_of(std::begin(kNamedReferences), std::end(kNamedReferences), [&](const NamedReference& r) {
    return r.name.starts_with(name) && (r.name.size() > name.size() || !readWithoutSemicolon);
  });
}

/// Whether an escape begins at `i` that runs to `end`, the end of the text or
/// of what stands before a kEscapeCutShort, and that more characters would
/// make into another character.
bool escapeCutShortAt(const std::vector<SpelledChar>& in, std::size_t i, std::size_t end) {
  // Longer ones are digits of a numeric reference, checked as they are read.
  constexpr std::size_t kLongestCutShort = 1 + kLongestName;
  if (end - i > kLongestCutShort && !(in[i].value == '&' && isAt(in, i + 1, '#'))) return false;
  switch (in[i].value) {
    case '\\': return jsonEscapeCutShort(in, i, end);
    case '%': return percentEscapeCutShort(in, i, end);
    case '&': return htmlReferenceCutShort(in, i, end);
    default: return false;
  }
}

}  // namespace

std::vector<SpelledChar> charactersOf(std::string_view text) {
  std::vector<SpelledChar> chars;
  chars.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Char c = utf8::decodeStrict(text, i);
    const std::size_t length = c.length == 0 ? 1 : c.length;
    const char32_t value = c.length == 0 ? kByteOutsideUtf8 + static_cast<unsigned char>(text[i]) : c.codePoint;
    chars.push_back({value, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + length)});
    i += length;
  }
  return chars;
}

std::vector<SpelledChar> decodeEscapes(const std::vector<SpelledChar>& chars, TextEnd end) {
  std::vector<SpelledChar> out;
  out.reserve(chars.size());
  const bool endsCutShort = !chars.empty() && chars.back().value == kEscapeCutShort;
  const std::size_t ownEnd = endsCutShort ? chars.size() - 1 : chars.size();
  for (std::size_t i = 0; i < chars.size();) {
    if (end == TextEnd::kMayBeCut && i < ownEnd && escapeCutShortAt(chars, i, ownEnd)) {
      out.push_back({kEscapeCutShort, chars[i].begin, chars.back().end});
      break;
    }
    Read read;
    switch (chars[i].value) {
      case '\\': read = jsonEscapeAt(chars, i); break;
      case '%': read = percentEscapeAt(chars, i); break;
      case '&': read = htmlReferenceAt(chars, i); break;
      default: break;
    }
    if (read.length == 0) {
      out.push_back(chars[i++]);
      continue;
    }
    out.push_back({read.value, chars[i].begin, chars[i + read.length - 1].end});
    i += read.length;
  }
  return out;
}

}  // namespace support::escapes
