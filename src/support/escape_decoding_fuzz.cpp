// Any text reads as characters that account for each of its bytes once, in
// order, and a layer of escapes read from them still does: each character
// read is one of them as it was or an escape spanning two or more, and an
// escape cut short stands only at the end of a text that may be cut.
// Characters written escaped in any of the forms read back as themselves,
// and cut anywhere, as the characters before the cut and, when the cut fell
// inside an escape, one escape cut short.
//
// Input: the bytes of a text, read as they are; and read as characters to
// write: each a form byte and a 21-bit value in three bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/escape_decoding.h"
#include "support/hex_escape.h"
#include "support/utf8.h"

namespace {

using support::escapes::kByteOutsideUtf8;
using support::escapes::kEscapeCutShort;
using support::escapes::SpelledChar;
using support::escapes::TextEnd;

/// `read` holds each of `chars` as it was, or several of them in a row as one
/// escape, or (only last, only if `end` may be cut) an escape cut short.
void checkLayer(const std::vector<SpelledChar>& chars, const std::vector<SpelledChar>& read, TextEnd end) {
  size_t from = 0;
  for (size_t k = 0; k < read.size(); ++k) {
    const SpelledChar& c = read[k];
    if (from >= chars.size() || c.begin != chars[from].begin) std::abort();
    size_t to = from;
    while (to < chars.size() && chars[to].end < c.end) ++to;
    if (to == chars.size() || chars[to].end != c.end) std::abort();
    const bool asItWas = to == from && c.value == chars[from].value;
    if (c.value == kEscapeCutShort && (end == TextEnd::kWhole || k + 1 != read.size() || to + 1 != chars.size())) {
      std::abort();
    }
    if (!asItWas && to == from && c.value != kEscapeCutShort) std::abort();
    if (c.value > 0x10ffff && c.value > kByteOutsideUtf8 + 0xff && c.value != kEscapeCutShort) std::abort();
    from = to + 1;
  }
  if (from != chars.size()) std::abort();
}

/// One character written in one of the forms the decoder reads.
struct Written {
  char32_t value;
  std::string spelling;
  bool escaped;
};

void appendUtf8Escaped(std::string& out, char32_t c) {
  std::string bytes;
  support::utf8::append(bytes, c);
  for (const char b : bytes) support::appendHexEscape(out, "%", static_cast<unsigned char>(b), 2);
}

Written write(uint8_t form, char32_t value) {
  Written w{value, "", true};
  switch (form % 5) {
    case 0:
      if (value != '\\' && value != '%' && value != '&') {
        support::utf8::append(w.spelling, value);
        w.escaped = false;
        return w;
      }
      [[fallthrough]];
    case 1:
      if (value >= 0x10000) {
        const char32_t v = value - 0x10000;
        support::appendHexEscape(w.spelling, "\\u", 0xd800 + (v >> 10), 4);
        support::appendHexEscape(w.spelling, "\\u", 0xdc00 + (v & 0x3ff), 4);
      } else {
        support::appendHexEscape(w.spelling, "\\u", value, 4);
      }
      return w;
    case 2: appendUtf8Escaped(w.spelling, value); return w;
    case 3:
      if (value == 0) break;
      w.spelling = "&#" + std::to_string(value) + ";";
      return w;
    default:
      if (value == 0) break;
      w.spelling = std::string(form & 0x80 ? "&#X" : "&#x") + std::string(form & 0x40 ? "00" : "");
      support::appendHexEscape(w.spelling, "", value, value < 0x100 ? 2 : value < 0x10000 ? 4 : 6);
      w.spelling += ";";
      return w;
  }
  support::appendHexEscape(w.spelling, "\\u", value, 4);  // NUL has no numeric reference
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<SpelledChar> chars = support::escapes::charactersOf(text);
  size_t at = 0;
  for (const SpelledChar& c : chars) {
    if (c.begin != at || c.end <= c.begin || c.end - c.begin > 4) std::abort();
    at = c.end;
  }
  if (at != text.size()) std::abort();
  for (const TextEnd end : {TextEnd::kWhole, TextEnd::kMayBeCut}) {
    const std::vector<SpelledChar> once = support::escapes::decodeEscapes(chars, end);
    checkLayer(chars, once, end);
    checkLayer(once, support::escapes::decodeEscapes(once, end), end);
  }

  // The same bytes as characters to write, escaped or not.
  std::vector<Written> written;
  std::string spelled;
  std::vector<size_t> starts;
  for (size_t i = 0; i + 4 <= size && written.size() < 64; i += 4) {
    char32_t value = (data[i + 1] << 16 | data[i + 2] << 8 | data[i + 3]) % 0x110000;
    if (value >= 0xd800 && value <= 0xdfff) value -= 0x800;
    written.push_back(write(data[i], value));
    starts.push_back(spelled.size());
    spelled += written.back().spelling;
  }
  const auto values = [](const std::vector<SpelledChar>& read) {
    std::u32string out;
    for (const SpelledChar& c : read) out += c.value;
    return out;
  };
  std::u32string all;
  for (const Written& w : written) all += w.value;
  for (const TextEnd end : {TextEnd::kWhole, TextEnd::kMayBeCut}) {
    if (values(support::escapes::decodeEscapes(support::escapes::charactersOf(spelled), end)) != all) std::abort();
  }
  if (written.empty()) return 0;
  // Cut inside the spelling of one of them, or right after it.
  const size_t which = data[0] % written.size();
  const Written& w = written[which];
  const size_t length = w.escaped ? 1 + data[size - 1] % w.spelling.size() : w.spelling.size();
  const std::string cut = spelled.substr(0, starts[which] + length);
  std::u32string want = all.substr(0, which);
  want += length == w.spelling.size() ? w.value : kEscapeCutShort;
  if (values(support::escapes::decodeEscapes(support::escapes::charactersOf(cut), TextEnd::kMayBeCut)) != want) {
    std::abort();
  }
  return 0;
}
