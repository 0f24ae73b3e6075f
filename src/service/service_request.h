#pragma once

#include <string>
#include <variant>

#include "base/error.h"
#include "service/http.h"

namespace drovix {

/// A request to the service's own API: the base URL followed directly by
/// `path`, with the key as a bearer token.
std::variant<HttpRequest, Error> serviceRequest(const std::string& method, const std::string& path,
                                                const std::string& key);

/// "<prefix> (<status>): <body>" for an answer with a status not accepted.
Error unacceptedStatus(const std::string& prefix, const HttpResponse& response);

}  // namespace drovix
