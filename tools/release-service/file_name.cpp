#include "file_name.h"

namespace drovix::release_service {
namespace {

bool isValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t length = 0;
    unsigned int min = 0, codePoint = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      length = 2, min = 0x80, codePoint = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      length = 3, min = 0x800, codePoint = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      length = 4, min = 0x10000, codePoint = c & 0x07;
    } else {
      return false;
    }
    if (i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      codePoint = (codePoint << 6) | (next & 0x3f);
    }
    if (codePoint < min || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

}  // namespace

Status checkFileName(std::string_view name) {
  if (name.empty()) return Error("fileName must not be empty");
  if (name.size() > 255) return Error("fileName must be at most 255 bytes");
  if (name == "." || name == "..") return Error("fileName must name a file");
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '/' || c == '\\') return Error("fileName must not hold a path separator");
    if (c < 0x20 || c == 0x7f) return Error("fileName must not hold control characters");
  }
  if (!isValidUtf8(name)) return Error("fileName must be valid UTF-8");
  return {};
}

std::string contentDisposition(std::string_view name) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string fallback, encoded;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    fallback += (c >= 0x80 || c == '"' || c == '\\') ? '_' : ch;
    const bool attrChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string_view("!#$&+-.^_`|~").find(ch) != std::string_view::npos;
    if (attrChar) {
      encoded += ch;
    } else {
      encoded += '%';
      encoded += kDigits[c >> 4];
      encoded += kDigits[c & 0xf];
    }
  }
  return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace drovix::release_service
