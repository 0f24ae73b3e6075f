#include "service/secret_redaction.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "support/base64.h"
#include "support/escape_decoding.h"
#include "support/hex_escape.h"
#include "support/streaming_search.h"

namespace drovix {

namespace {

using support::escapes::kEscapeCutShort;
using support::escapes::SpelledChar;
using support::escapes::TextEnd;

constexpr std::string_view kMark = "[redacted]";

/// Escapes inside escapes are read this many layers deep ("%255F" has two).
constexpr int kEscapeLayers = 3;

/// A spelling that carries fewer of the secret's bits than this turns up by
/// chance in ordinary text: an encoded one of 8 hexadecimal or 6 base64
/// digits, or the secret's first 4 characters where a text ends.
constexpr std::size_t kFewestBits = 32;
constexpr std::size_t kFewestCharacters = kFewestBits / 8;
constexpr std::size_t kFewestBase64Digits = (kFewestBits + 5) / 6;
constexpr std::size_t kFewestHexDigits = kFewestBits / 4;

/// More than the longest compatibility decomposition (U+FDFA, 18 characters).
constexpr std::size_t kMostFolded = 32;

/// What one character is compared as: none, one or several characters.
struct Folded {
  std::array<char32_t, kMostFolded> chars;  // the first `count` are set, the rest never read
  std::size_t count = 0;
};

bool isLineBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isCodePoint(char32_t c) { return c <= 0x10ffff && !(c >= 0xd800 && c <= 0xdfff); }

/// How the redaction reads `c`: nothing for a line break or a character that
/// shows as nothing; its compatibility decomposition with lookalikes lumped
/// to ASCII; "+" as a space.
Folded fold(char32_t c) {
  Folded folded;
  const auto put = [&](char32_t x) { folded.chars[folded.count++] = x == '+' ? U' ' : x; };
  if (isLineBreak(c)) return folded;
  if (c < 0x80 || !isCodePoint(c)) {
    put(c);
    return folded;
  }
  const auto codePoint = static_cast<utf8proc_int32_t>(c);
  if (utf8proc_category(codePoint) == UTF8PROC_CATEGORY_CF) return folded;
  std::array<utf8proc_int32_t, kMostFolded> parts;
  const auto options =
      static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT | UTF8PROC_LUMP | UTF8PROC_IGNORE);
  const utf8proc_ssize_t count = utf8proc_decompose_char(codePoint, parts.data(), parts.size(), options, nullptr);
  if (count < 0 || static_cast<std::size_t>(count) > parts.size()) {
    put(c);
    return folded;
  }
  for (utf8proc_ssize_t i = 0; i < count; ++i) put(static_cast<char32_t>(parts[i]));
  return folded;
}

std::vector<char32_t> foldAll(const std::vector<SpelledChar>& chars) {
  std::vector<char32_t> out;
  out.reserve(chars.size());
  for (const SpelledChar& c : chars) {
    const Folded folded = fold(c.value);
    out.insert(out.end(), folded.chars.begin(), folded.chars.begin() + folded.count);
  }
  return out;
}

/// Reads the escapes of `chars`, layer after layer, until none is left or
/// kEscapeLayers have been read; whether there was any.
bool readEscapes(std::vector<SpelledChar>& chars, TextEnd end) {
  bool readAny = false;
  for (int layer = 0; layer < kEscapeLayers; ++layer) {
    std::vector<SpelledChar> read = support::escapes::decodeEscapes(chars, end);
    if (read.size() == chars.size() && (read.empty() || read.back().value == chars.back().value)) break;
    chars = std::move(read);
    readAny = true;
  }
  return readAny;
}

char32_t asciiLower(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool isBase64Digit(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '-' || c == '_';
}

/// A base64 digit, or an escape cut short that may have spelled one.
bool mayBeBase64Digit(char32_t c) { return isBase64Digit(c) || c == kEscapeCutShort; }

/// One way the secret can be written, searched for in a reading of the text.
struct Spelling {
  support::StreamingSearch<char32_t> search;
  bool ignoresAsciiCase = false;
  /// base64: the digit before (after) the spelling holds bits of the secret
  /// too, mixed with those of what stands beside it.
  bool partialDigitBefore = false;
  bool partialDigitAfter = false;
  /// How long a beginning of it that ends the text must be to be hidden.
  std::size_t fewestAtEnd = 0;
};

/// The secret as a reading folds it.
Spelling readSpelling(std::vector<char32_t> foldedSecret) {
  const std::size_t fewestCharacters = std::min(kFewestCharacters, foldedSecret.size());
  return {support::StreamingSearch<char32_t>(std::move(foldedSecret)), false, false, false, fewestCharacters};
}

/// The spellings to look for: `secret` as its reading folds it (first), and
/// its bytes in base64 and hexadecimal.
std::vector<Spelling> spellingsOf(std::vector<char32_t> foldedSecret, std::string_view secret) {
  std::vector<Spelling> spellings;
  spellings.push_back(readSpelling(std::move(foldedSecret)));
  std::set<std::string> seen;
  const auto addEncoded = [&](const std::string& digits, std::size_t bits, Spelling spelling) {
    if (bits < kFewestBits || !seen.insert(digits).second) return;
    spelling.search = support::StreamingSearch<char32_t>(foldAll(support::escapes::charactersOf(digits)));
    spellings.push_back(std::move(spelling));
  };

  // After `offset` bytes of a longer text, the secret's bits run from bit
  // 8 * offset; the digits wholly within them depend on nothing else.
  for (const auto alphabet : {support::Base64Alphabet::kStandard, support::Base64Alphabet::kUrlSafe}) {
    for (std::size_t offset = 0; offset < 3; ++offset) {
      const std::string digits = support::base64(std::string(offset, '\0') + std::string(secret), alphabet);
      const std::size_t firstBit = 8 * offset, endBit = 8 * (offset + secret.size());
      const std::size_t first = (firstBit + 5) / 6, end = endBit / 6;
      if (end <= first) continue;
      addEncoded(
          digits.substr(first, end - first), 6 * (end - first),
          {support::StreamingSearch<char32_t>({}), false, firstBit % 6 != 0, endBit % 6 != 0, kFewestBase64Digits});
    }
  }

  const std::string hex = support::hexOfBytes(secret);
  addEncoded(hex, 4 * hex.size(), {support::StreamingSearch<char32_t>({}), true, false, false, kFewestHexDigits});
  for (const char separator : {' ', ':', '-'}) {
    std::string parted;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      if (i > 0) parted += separator;
      parted.append(hex, i, 2);
    }
    // The digits of kFewestHexDigits bytes less one, and a separator between each two.
    addEncoded(parted, 4 * hex.size(),
               {support::StreamingSearch<char32_t>({}), true, false, false, kFewestHexDigits * 3 / 2 - 1});
  }
  return spellings;
}

/// Bytes [begin, end) of the text.
struct Span {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

/// Adds to `found` the bytes of every place in `reading` where one of
/// `spellings` occurs, folded character by folded character as they come;
/// and of a beginning of one that ends `reading`, which may have been cut
/// there (a limit, a connection broken off), at its end or inside an escape
/// cut short there, as the whole could have followed.
void findSpellings(const std::vector<SpelledChar>& reading, std::vector<Spelling>& spellings, TextEnd end,
                   std::vector<Span>& found) {
  for (Spelling& s : spellings) s.search.reset();
  std::size_t longest = 0;
  for (const Spelling& s : spellings) longest = std::max(longest, s.search.pattern().size());
  if (longest == 0) return;
  // Which character of `reading` each of the latest folded characters comes
  // from: a match, the one before it and the one after it.
  const std::size_t window = longest + 2;
  std::vector<std::size_t> owners(window);
  const auto owner = [&](std::size_t folded) { return owners[folded % window]; };

  // A match of folded characters [first, last], settled once the character
  // after it is known: it must neither begin nor end inside a character.
  struct Match {
    const Spelling* spelling;
    std::size_t first, last;
  };
  const auto settle = [&](const Match& m, std::optional<std::size_t> next) {
    const std::optional<std::size_t> before = m.first > 0 ? std::optional(owner(m.first - 1)) : std::nullopt;
    std::size_t from = owner(m.first), to = owner(m.last);
    if (before == from || next == to) return;
    if (m.spelling->partialDigitBefore && before && isBase64Digit(reading[*before].value)) from = *before;
    if (m.spelling->partialDigitAfter && next && mayBeBase64Digit(reading[*next].value)) to = *next;
    found.push_back({reading[from].begin, reading[to].end});
  };

  // An escape cut short where the text ends may have spelled any character.
  const bool endsCutShort = !reading.empty() && reading.back().value == kEscapeCutShort;
  const std::size_t own = endsCutShort ? reading.size() - 1 : reading.size();
  std::vector<Match> pending;
  std::size_t folded = 0;
  for (std::size_t r = 0; r < own; ++r) {
    const Folded f = fold(reading[r].value);
    for (std::size_t k = 0; k < f.count; ++k, ++folded) {
      owners[folded % window] = r;
      for (const Match& m : pending) settle(m, r);
      pending.clear();
      for (Spelling& s : spellings) {
        if (s.search.feed(s.ignoresAsciiCase ? asciiLower(f.chars[k]) : f.chars[k])) {
          pending.push_back({&s, folded + 1 - s.search.pattern().size(), folded});
        }
      }
    }
  }
  for (const Match& m : pending) settle(m, endsCutShort ? std::optional(own) : std::nullopt);
  if (end == TextEnd::kWhole) return;

  for (const Spelling& s : spellings) {
    const std::size_t matched = s.search.matched();
    const std::size_t length = matched + (endsCutShort ? 1 : 0);
    if (s.search.pattern().empty() || length == 0 || length < s.fewestAtEnd) continue;
    // A beginning that starts inside a character takes all of it.
    std::size_t from = matched > 0 ? owner(folded - matched) : own;
    const std::size_t to = endsCutShort ? own : owner(folded - 1);
    if (s.partialDigitBefore && matched > 0 && folded > matched && owner(folded - matched - 1) != from &&
        isBase64Digit(reading[owner(folded - matched - 1)].value)) {
      from = owner(folded - matched - 1);
    }
    found.push_back({reading[from].begin, reading[to].end});
  }
}

/// `text` with each of `spans` replaced by kMark, overlapping ones as one.
std::string replaceSpans(const std::string& text, std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; });
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < spans.size();) {
    const std::uint32_t begin = spans[i].begin;
    std::uint32_t end = spans[i].end;
    for (++i; i < spans.size() && spans[i].begin < end; ++i) end = std::max(end, spans[i].end);
    out.append(text, copied, begin - copied);
    out += kMark;
    copied = end;
  }
  out.append(text, copied);
  return out;
}

}  // namespace

std::string hideSecret(std::string text, std::string_view secret, TextEnd end) {
  if (secret.empty()) return text;
  // Spans are 32-bit; what is shown is at most a body kept in memory, far smaller.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return std::string(kMark);

  std::vector<Span> found;
  std::vector<SpelledChar> secretChars = support::escapes::charactersOf(secret);
  std::vector<SpelledChar> chars = support::escapes::charactersOf(text);
  std::vector<Spelling> spellings = spellingsOf(foldAll(secretChars), secret);
  findSpellings(chars, spellings, end, found);

  // Read with its escapes, unless neither it nor the secret has any. The
  // secret is whole; the text may have been cut anywhere. Its encodings are
  // of its bytes, the same in both readings.
  const bool secretHasEscapes = readEscapes(secretChars, TextEnd::kWhole);
  if (readEscapes(chars, end) || secretHasEscapes) {
    if (secretHasEscapes) spellings.front() = readSpelling(foldAll(secretChars));
    findSpellings(chars, spellings, end, found);
  }
  return found.empty() ? text : replaceSpans(text, std::move(found));
}

}  // namespace drovix
