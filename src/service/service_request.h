#pragma once

#include <string>

#include "base/result.h"
#include "service/http.h"
#include "service/json_encode.h"

namespace drovix {

/// A request to the service's own API: the base URL followed directly by
/// `path`, with the key as a bearer token.
Result<HttpRequest> serviceRequest(const std::string& method, const std::string& path, const std::string& key);

/// A POST to the service's own API carrying `body` as JSON.
Result<HttpRequest> serviceJsonPost(const std::string& path, const std::string& key, const JsonObject& body);

}  // namespace drovix
