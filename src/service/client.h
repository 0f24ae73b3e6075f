#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/progress_channel.h"
#include "config/embedded_config.h"

namespace drovix {

/// Time-out of the key check as a whole: connecting, sending, redirects and
/// reading the answer. The upload's is kUploadRequestTimeout.
inline constexpr std::chrono::seconds kKeyCheckTimeout{5};

/// Asks the release service whether `key` is accepted. None when it is.
Status doValidateKey(const std::string& key);

/// Uploads the build file at `path` and returns its share URL (possibly
/// empty). With a channel, progress is offered on it during the upload, 1.0
/// is sent after success, and the channel is closed on every return.
std::pair<std::string, Status> doUploadApp(const std::string& key, const std::string& path,
                                           ProgressChannel* progress);

/// The base name of a path: "." for an empty path, "/" for one of slashes
/// only, else what follows the last slash once trailing slashes are removed.
std::string baseName(const std::string& path);

}  // namespace drovix
