#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace drovix {

/// Fails when `url` cannot be used as a request address: control characters,
/// or a bad escape before the query. The error shows the address as
/// redactUrl does, without `secret`.
Status checkUrl(const std::string& url, std::string_view secret = {});

/// The scheme of an absolute address, lower-cased; empty when there is none.
std::string schemeOf(const std::string& url);

/// The address as error texts may show it: without user info, query and
/// fragment, which can hold credentials.
std::string redactUrl(const std::string& url);

}  // namespace drovix
