#pragma once

#include <string>

#include "base/read_only_file.h"
#include "base/result.h"
#include "screen/messages.h"
#include "tui/runtime/command.h"

namespace drovix {

/// Which file at `path` can be uploaded, or why none can.
Result<CheckedFile> checkBuildFile(const std::string& path);

/// Uploads the file that `checked` accepted on a task of its own and
/// delivers an UploadFinished; stops when the run ends. The values are
/// captured now: later changes of the screen do not reach it.
tui::Cmd uploadCommand(const std::string& apiKey, const std::string& path, const CheckedFile& checked,
                       ProgressChannelPtr channel);

/// Waits for the next value on `channel`: an UploadProgress, or no message
/// once the channel is closed or the run ends.
tui::Cmd waitForProgress(ProgressChannelPtr channel);

/// Waits again on the channel that `progress` came from.
tui::Cmd waitForMoreProgress(const UploadProgress& progress);

}  // namespace drovix
