#pragma once

#include <string>

#include "http_exchange.h"

namespace drovix::release_service {

/// One access-log line for a request: client address, method, path and
/// status. The query (which holds upload signatures) and the headers (which
/// hold API keys) are left out; bytes of the path that could act on a
/// terminal are written as \xNN escapes.
std::string requestLine(const Request& request, int status);

}  // namespace drovix::release_service
