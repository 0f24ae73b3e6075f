#include "request_log.h"

namespace drovix::release_service {
namespace {

std::string printable(const std::string& text, size_t limit) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x21 || c >= 0x7f || c == '\\') {
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 0xf];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > limit) out += "...";
  return out;
}

}  // namespace

std::string requestLine(const Request& request, int status) {
  return printable(request.remoteAddress, 64) + " " + printable(request.method, 16) + " " +
         printable(request.path, 200) + " " + std::to_string(status);
}

}  // namespace drovix::release_service
