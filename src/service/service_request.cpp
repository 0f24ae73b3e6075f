#include "service/service_request.h"

#include "config/config.h"

namespace drovix {

Result<HttpRequest> serviceRequest(const std::string& method, const std::string& path, const std::string& key) {
  DROVIX_ASSIGN_OR_RETURN(HttpRequest request, HttpRequest::make(method, config().baseUrl + path));
  request.setHeader("Authorization", "Bearer " + key);
  return request;
}

Result<HttpRequest> serviceJsonPost(const std::string& path, const std::string& key, const JsonObject& body) {
  DROVIX_ASSIGN_OR_RETURN(HttpRequest request, serviceRequest("POST", path, key));
  request.setHeader("Content-Type", "application/json");
  request.setBody(encodeJson(body));
  return request;
}

}  // namespace drovix
