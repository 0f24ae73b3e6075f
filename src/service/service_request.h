#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "service/http.h"

namespace drovix {

/// A request to the service's own API: the base URL followed directly by
/// `path`, with the key as a bearer token.
std::variant<HttpRequest, Error> serviceRequest(const std::string& method, const std::string& path,
                                                const std::string& key);

/// The most of an error answer's body that an error text shows.
inline constexpr std::size_t kShownBodyBytes = 4096;

/// "<prefix> (<status>): <body>" for an answer with a status not accepted; a
/// body longer than kShownBodyBytes is cut there, with a mark that says so,
/// and the key never shows in it, even when the server echoes it.
Error unacceptedStatus(const std::string& prefix, const HttpResponse& response, std::string_view key);


}  // namespace drovix
