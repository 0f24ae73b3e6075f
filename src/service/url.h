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

/// `text` with every occurrence of `secret` replaced by "[redacted]": a server
/// may echo a credential in what it sends, and none may show. Also where it
/// is spelt as encoders write it: JSON-escaped ("\/", "\u00e4", surrogate
/// pairs, either hex case), percent-encoded (either hex case, "+" for a
/// space) or as HTML character references ("&#97;", "&#x61;", "&amp;"), in
/// any mix.
std::string hideSecret(std::string text, std::string_view secret);

}  // namespace drovix
