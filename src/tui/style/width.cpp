/*
 * Measures and cuts text by terminal cells instead of bytes. stringWidth() and truncateToWidth()
 * walk the text alike: an escape sequence is skipped whole and counts nothing, and anything else
 * is decoded as one character and measured.
 */
#include "tui/style/width.h"

#include <utf8proc.h>

#include "support/utf8.h"

namespace tui {

int charWidth(char32_t c) {
  // Control characters, DEL included, take no cells.
  if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return 0;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
}

size_t escapeSequenceLength(std::string_view text, size_t pos) {
  // A lone ESC at the end is no sequence; callers then decode it as a control character of width
  // 0.
  if (pos >= text.size() || text[pos] != '\x1b' || pos + 1 >= text.size()) return 0;
  const char kind = text[pos + 1];
  size_t i = pos + 2;
  if (kind == '[') {  // CSI: parameter and intermediate bytes, then a final byte
    while (i < text.size()) {
      const auto b = static_cast<unsigned char>(text[i++]);
      // `i` is already past the final byte, so "\x1b[1m" gives 4.
      if (b >= 0x40 && b <= 0x7e) return i - pos;
      if (b < 0x20 || b > 0x7e) return i - pos;
    }
    // An unfinished sequence takes the rest of the text.
    return text.size() - pos;
  }
  if (kind == ']') {  // OSC: ends with BEL or ESC backslash
    while (i < text.size()) {
      if (text[i] == '\a') return i + 1 - pos;
      if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '\\') return i + 2 - pos;
      ++i;
    }
    return text.size() - pos;
  }
  return 2;
}

int stringWidth(std::string_view text) {
  int width = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (const size_t esc = escapeSequenceLength(text, pos)) {
      pos += esc;
      continue;
    }
    width += charWidth(support::utf8::decodeReplacingInvalid(text, pos));
  }
  return width;
}

std::string truncateToWidth(std::string_view text, int width) {
  std::string out;
  out.reserve(text.size());
  int used = 0;
  bool cut = false;
  size_t pos = 0;
  while (pos < text.size()) {
    if (const size_t esc = escapeSequenceLength(text, pos)) {
      out.append(text.substr(pos, esc));
      pos += esc;
      continue;
    }
    const size_t start = pos;
    const int w = charWidth(support::utf8::decodeReplacingInvalid(text, pos));
    if (cut || used + w > width) {
      // Stays set, so no later, narrower character slips in: "ab❌c" cut to 3 gives "ab". The loop
      // still runs on to keep the remaining escape sequences, such as a closing reset.
      cut = true;
      continue;
    }
    used += w;
    out.append(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace tui
