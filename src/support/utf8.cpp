#include "support/utf8.h"

namespace support::utf8 {
namespace {

bool isContinuation(unsigned char b) { return (b & 0xc0) == 0x80; }

/// How many bytes a character with this lead byte takes, or 0 when the byte
/// never starts one (a continuation byte, 0xc0, 0xc1, 0xf5 and up).
std::size_t lengthFromLead(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

}  // namespace

Char decodeStrict(std::string_view text, std::size_t pos) {
  static constexpr char32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const std::size_t length = lengthFromLead(byte(0));
  if (length == 0 || text.size() - pos < length) return {};
  if (length == 1) return {byte(0), 1};
  char32_t c = byte(0) & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (!isContinuation(byte(i))) return {};
    c = (c << 6) | (byte(i) & 0x3f);
  }
  if (c < kSmallestOfLength[length] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return {};
  return {c, length};
}

char32_t decodeReplacingInvalid(std::string_view text, std::size_t& pos) {
  const Char c = decodeStrict(text, pos);
  if (c.length == 0) {
    ++pos;
    return kReplacementCharacter;
  }
  pos += c.length;
  return c.codePoint;
}

void append(std::string& out, char32_t c) {
  const auto put = [&](char32_t bits) { out += static_cast<char>(bits); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xc0 | (c >> 6));
    put(0x80 | (c & 0x3f));
  } else if (c >= 0xd800 && c <= 0xdfff) {
    append(out, kReplacementCharacter);
  } else if (c < 0x10000) {
    put(0xe0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3f));
    put(0x80 | (c & 0x3f));
  } else if (c <= 0x10ffff) {
    put(0xf0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3f));
    put(0x80 | ((c >> 6) & 0x3f));
    put(0x80 | (c & 0x3f));
  } else {
    append(out, kReplacementCharacter);
  }
}

bool isValid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = decodeStrict(text, pos).length;
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

bool endsMidCharacter(std::string_view text, std::size_t pos) {
  const std::size_t length = lengthFromLead(static_cast<unsigned char>(text[pos]));
  if (length <= 1 || text.size() - pos >= length) return false;
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    if (!isContinuation(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

std::size_t characterStartAtOrBefore(std::string_view text, std::size_t pos) {
  while (pos > 0 && pos < text.size() && isContinuation(static_cast<unsigned char>(text[pos]))) --pos;
  return pos;
}

}  // namespace support::utf8
