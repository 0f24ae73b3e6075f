#pragma once

#include <optional>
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

/// An absolute http or https address as a later CI step may paste it into a
/// shell script or a YAML value, even inside double quotes: every byte that
/// an address need not hold raw and that a shell or YAML reads is
/// percent-encoded: controls, blanks and bytes beyond ASCII; the characters
/// " ' ` $ \ < > ^ { | } alike; a "%" that starts no escape; and a "#"
/// after the first, since a fragment holds none. What is left is printable
/// ASCII on one line. Nothing when `url` is not such an address.
std::optional<std::string> urlSafeToPaste(std::string_view url);

/// The address as error texts may show it: without user info, query and
/// fragment, which can hold credentials.
std::string redactUrl(const std::string& url);

}  // namespace drovix
