#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace drovix::release_service {

/// Whether `name` is acceptable as the name of an uploaded build, or why not:
/// a single path component of valid UTF-8 without control characters, at
/// most 255 bytes. Uploads are stored under their id, never under this name;
/// the rule keeps the name safe to hand back in a header.
Status checkFileName(std::string_view name);

/// The Content-Disposition value that makes a browser or `curl -OJ` save the
/// download under `name` (an acceptable name): an ASCII fallback and the
/// exact name percent-encoded as UTF-8.
std::string contentDisposition(std::string_view name);

}  // namespace drovix::release_service
