#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace drovix {

/// The service's answer to the signed-URL request.
struct SignedUrlAnswer {
  std::string url;  ///< where the file's bytes go, used unchanged
  std::string id;   ///< the upload's identifier, sent back on release
};

/// Decodes the first JSON value of `body` (whatever follows it is ignored).
/// It must be an object or null; members named "url" or "id" in any letter
/// case fill the fields (last one wins) when they are strings, are skipped
/// when null, and fail otherwise.
Result<SignedUrlAnswer> decodeSignedUrlAnswer(std::string_view body);

/// The share URL of a release answer: the whole body must be one JSON object
/// or null. The top-level "url" when it is a string, else "url" inside the
/// object "data" when that is a string, else the empty text.
Result<std::string> shareUrlFromReleaseAnswer(std::string_view body);

}  // namespace drovix
