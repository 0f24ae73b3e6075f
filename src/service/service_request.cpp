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

Error unacceptedStatus(const std::string& prefix, const HttpResponse& response, std::string_view key) {
  // A body that broke off is shown as far as it came; a long one is cut, so
  // that a log line or a panel stays readable whatever a server sends.
  std::string shown = hideSecret(response.body, key);
  if (shown.size() > kShownBodyBytes || response.cut) {
    size_t end = std::min(shown.size(), kShownBodyBytes);
    // Not inside a character: back up over continuation bytes.
    while (end > 0 && end < shown.size() && (static_cast<unsigned char>(shown[end]) & 0xc0) == 0x80) --end;
    shown = shown.substr(0, end) + "… [cut: " + std::to_string(end) + " of " +
            (response.cut ? "more than " + std::to_string(response.body.size()) : std::to_string(shown.size())) +
            " bytes shown]";
  }
  return Error(prefix + " (" + std::to_string(response.status) + "): " + shown);
}

}  // namespace drovix
