#include "base/harmless.h"

#include "support/hex_escape.h"
#include "support/utf8.h"

namespace drovix {

namespace {

using support::appendHexEscape;

/// C1 controls (U+009B acts as CSI); every bidirectional control (the
/// marks, embeddings, overrides and isolates), which make text read in
/// another order than it is; the line and paragraph separators, which some
/// viewers break a line at; and the byte order mark, which shows as nothing.
bool isHiddenControl(char32_t c) {
  return (c >= 0x80 && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x2028 && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

}  // namespace

std::string harmless(std::string_view text, LineFeeds lineFeeds) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      out += lineFeeds == LineFeeds::kKeep ? "\n" : "\\n";
      ++i;
    } else if ((b < 0x20 && b != '\t') || b == 0x7f) {
      appendHexEscape(out, "\\x", b, 2);
      ++i;
    } else if (const support::utf8::Char c = support::utf8::decodeStrict(text, i); c.length == 0) {
      appendHexEscape(out, "\\x", b, 2);
      ++i;
    } else {
      if (isHiddenControl(c.codePoint)) {
        appendHexEscape(out, "\\u", c.codePoint, 4);
      } else {
        out.append(text.substr(i, c.length));
      }
      i += c.length;
    }
  }
  return out;
}

}  // namespace drovix
