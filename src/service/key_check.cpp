#include "service/client.h"
#include "service/http.h"
#include "service/service_request.h"

namespace drovix {

Status doValidateKey(const std::string& key) {
  if (key.empty()) return Error("key cannot be empty");

  auto built = serviceRequest("GET", "/apiKey/healthCheck", key);
  if (auto* error = std::get_if<Error>(&built)) return Error::wrap("failed to create request", std::move(*error));
  const HttpRequest& request = std::get<HttpRequest>(built);

  HttpClient client(kKeyCheckTimeout, key);
  auto answer = client.perform(request, {200});
  if (auto* error = std::get_if<Error>(&answer)) return Error::wrap("request error", std::move(*error));
  const HttpResponse& response = std::get<HttpResponse>(answer);

  if (response.status == 200) return std::nullopt;
  return unacceptedStatus("server rejected key", response, key);
}

}  // namespace drovix
