#pragma once

#include <memory>
#include <string>

#include "base/progress_channel.h"
#include "base/result.h"

namespace drovix {

/// One upload's progress channel, shared by the upload and the commands
/// that wait on it.
using ProgressChannelPtr = std::shared_ptr<ProgressChannel>;

/// A fraction of the upload done, taken from its progress channel, with the
/// channel, so that the screen can wait on it again.
struct UploadProgress {
  double fraction = 0;
  ProgressChannelPtr channel;
};

/// How one upload ended: its error, or its share URL (which may be empty).
struct UploadFinished {
  Result<std::string> shareUrl;  ///< or why the upload failed
};

}  // namespace drovix
