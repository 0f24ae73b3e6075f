#include "service/service_request.h"

#include "config/config.h"

namespace drovix {

std::variant<HttpRequest, Error> serviceRequest(const std::string& method, const std::string& path,
                                                const std::string& key) {
  auto request = HttpRequest::make(method, config().BaseURL + path);
  if (auto* r = std::get_if<HttpRequest>(&request)) r->setHeader("Authorization", "Bearer " + key);
  return request;
}

Error unacceptedStatus(const std::string& prefix, const HttpResponse& response) {
  // A body that broke off is shown as far as it came.
  return Error(prefix + " (" + std::to_string(response.status) + "): " + response.body);
}

}  // namespace drovix
