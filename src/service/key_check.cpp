#include "service/key_check.h"

#include "config/embedded_config.h"
#include "service/http.h"
#include "service/service_request.h"

namespace drovix {

Status checkApiKey(const std::string& key) {
  if (key.empty()) return Error("key cannot be empty");
  DROVIX_ASSIGN_OR_RETURN(const HttpRequest request,
                          serviceRequest("GET", "/apiKey/healthCheck", key).withPrefix("failed to create request"));
  HttpClient client(kKeyCheckTimeout, key);
  // An accepted answer's body is not read: the status alone decides.
  DROVIX_TRY(client.perform(request, {{200}, "request error", "server rejected key", AcceptedBody::kSkip}));
  return {};
}

}  // namespace drovix
