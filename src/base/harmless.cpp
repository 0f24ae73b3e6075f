#include "base/harmless.h"

#include <utf8proc.h>

namespace drovix {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendByteEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

void appendCodePointEscape(std::string& out, utf8proc_int32_t c) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xf];
}

/// C1 controls (U+009B acts as CSI) and the bidirectional embeddings,
/// overrides and isolates, which make text read in another order than it is.
bool isHiddenControl(utf8proc_int32_t c) {
  return (c >= 0x80 && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string harmless(std::string_view text, LineFeeds lineFeeds) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (b == '\n') {
        out += lineFeeds == LineFeeds::kKeep ? "\n" : "\\n";
      } else if ((b < 0x20 && b != '\t') || b == 0x7f) {
        appendByteEscape(out, b);
      } else {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    utf8proc_int32_t c = -1;
    const utf8proc_ssize_t n = utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &c);
    if (n <= 0) {
      appendByteEscape(out, b);
      ++i;
    } else {
      if (isHiddenControl(c)) {
        appendCodePointEscape(out, c);
      } else {
        out.append(text.substr(i, static_cast<size_t>(n)));
      }
      i += static_cast<size_t>(n);
    }
  }
  return out;
}

}  // namespace drovix
