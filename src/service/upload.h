#pragma once

#include <string>

#include "base/progress_channel.h"
#include "base/read_only_file.h"
#include "base/result.h"
#include "support/stop_token.h"

namespace drovix {

/// Uploads the build file at `path` and returns its share URL (possibly
/// empty). The path must still name the file that `checked` was made of,
/// beginning as it did then; otherwise nothing is sent. With a channel, progress is offered on it during the
/// upload, 1.0 is sent after success, and the channel is closed on every return. A stop asked for on `stop` ends the
/// upload at once, its connection closed, and no later request is made.
Result<std::string> uploadBuild(const std::string& key, const std::string& path, const CheckedFile& checked,
                                ProgressChannel* progress, const support::StopToken& stop = {});

}  // namespace drovix
