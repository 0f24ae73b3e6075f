#include "service/service_request.h"

#include <algorithm>
#include <string_view>

#include "config/config.h"

namespace drovix {

std::variant<HttpRequest, Error> serviceRequest(const std::string& method, const std::string& path,
                                                const std::string& key) {
  auto request = HttpRequest::make(method, config().BaseURL + path);
  if (auto* r = std::get_if<HttpRequest>(&request)) r->setHeader("Authorization", "Bearer " + key);
  return request;
}

Error unacceptedStatus(const std::string& prefix, const HttpResponse& response) {
  // A body that broke off is shown as far as it came; a long one is cut, so
  // that a log line or a panel stays readable whatever a server sends.
  std::string shown = response.body;
  if (response.body.size() > kShownBodyBytes || response.cut) {
    size_t end = std::min(response.body.size(), kShownBodyBytes);
    // Not inside a character: back up over continuation bytes.
    while (end > 0 && end < response.body.size() && (static_cast<unsigned char>(response.body[end]) & 0xc0) == 0x80) {
      --end;
    }
    shown = response.body.substr(0, end) + "… [cut: " + std::to_string(end) + " of " +
            (response.cut ? "more than " : "") + std::to_string(response.body.size()) + " bytes shown]";
  }
  return Error(prefix + " (" + std::to_string(response.status) + "): " + shown);
}

std::string withoutKey(std::string text, const std::string& key) {
  if (key.empty()) return text;
  constexpr std::string_view kMark = "[redacted]";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + kMark.size())) {
    text.replace(at, key.size(), kMark);
  }
  return text;
}

Error withoutKey(Error error, const std::string& key) {
  if (key.empty() || error.message().find(key) == std::string::npos) return error;
  return Error(withoutKey(error.message(), key));
}

}  // namespace drovix
