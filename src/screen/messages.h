#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/progress_channel.h"

namespace drovix {

/// One upload's progress channel, shared by the upload and the commands
/// that wait on it.
using ProgressChannelPtr = std::shared_ptr<ProgressChannel>;

/// A value taken from an upload's progress channel, with the channel, so that
/// the screen can wait on it again.
struct progressMsg {
  double percent = 0;
  ProgressChannelPtr c;
};

/// The result of one upload: its error, or its share URL (which may be empty).
struct uploadMsg {
  std::optional<Error> err;
  std::string url;
};

}  // namespace drovix
