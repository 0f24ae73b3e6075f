#include "tui/style/width.h"

#include <utf8proc.h>

namespace tui {

char32_t decodeUtf8(std::string_view text, size_t& pos) {
  utf8proc_int32_t c = -1;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + pos;
  const utf8proc_ssize_t n = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - pos), &c);
  if (n <= 0 || c < 0) {
    ++pos;
    return U'\uFFFD';
  }
  pos += static_cast<size_t>(n);
  return static_cast<char32_t>(c);
}

void appendUtf8(std::string& out, char32_t c) {
  utf8proc_uint8_t buf[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

int charWidth(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return 0;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
}

size_t escapeSequenceLength(std::string_view text, size_t pos) {
  if (pos >= text.size() || text[pos] != '\x1b' || pos + 1 >= text.size()) return 0;
  const char kind = text[pos + 1];
  size_t i = pos + 2;
  if (kind == '[') {  // CSI: parameter and intermediate bytes, then a final byte
    while (i < text.size()) {
      const auto b = static_cast<unsigned char>(text[i++]);
      if (b >= 0x40 && b <= 0x7e) return i - pos;
      if (b < 0x20 || b > 0x7e) return i - pos;
    }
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
    width += charWidth(decodeUtf8(text, pos));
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
    const int w = charWidth(decodeUtf8(text, pos));
    if (cut || used + w > width) {
      cut = true;
      continue;
    }
    used += w;
    out.append(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace tui
