#include "request_log.h"

#include "support/hex_escape.h"

namespace drovix::release_service {
namespace {

/// `text` as one field of a log line whose fields are separated by spaces:
/// unlike the client's text made harmless, which keeps spaces and UTF-8 for
/// a reader, every byte but printable ASCII (a space too) is escaped, and
/// the field is cut at `limit` bytes.
std::string logField(const std::string& text, size_t limit) {
  std::string out;
  for (size_t i = 0; i < text.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x21 || c >= 0x7f || c == '\\') {
      support::appendHexEscape(out, "\\x", c, 2);
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > limit) out += "...";
  return out;
}

}  // namespace

std::string requestLine(const Request& request, int status) {
  return logField(request.remoteAddress, 64) + " " + logField(request.method, 16) + " " + logField(request.path, 200) +
         " " + std::to_string(status);
}

}  // namespace drovix::release_service
