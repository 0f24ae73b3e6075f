#pragma once

#include <string>

#include "base/progress_channel.h"
#include "base/result.h"

namespace drovix {

/// Uploads the build file at `path` and returns its share URL (possibly
/// empty). With a channel, progress is offered on it during the upload, 1.0
/// is sent after success, and the channel is closed on every return.
Result<std::string> uploadBuild(const std::string& key, const std::string& path, ProgressChannel* progress);

}  // namespace drovix
