#include "file_name.h"

#include "support/hex_escape.h"
#include "support/utf8.h"

namespace drovix::release_service {

Status checkFileName(std::string_view name) {
  if (name.empty()) return Error("fileName must not be empty");
  if (name.size() > 255) return Error("fileName must be at most 255 bytes");
  if (name == "." || name == "..") return Error("fileName must name a file");
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '/' || c == '\\') return Error("fileName must not hold a path separator");
    if (c < 0x20 || c == 0x7f) return Error("fileName must not hold control characters");
  }
  if (!support::utf8::isValid(name)) return Error("fileName must be valid UTF-8");
  return {};
}

std::string contentDisposition(std::string_view name) {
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
      encoded += support::hexDigit(c >> 4, support::HexCase::kUpper);
      encoded += support::hexDigit(c, support::HexCase::kUpper);
    }
  }
  return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace drovix::release_service
