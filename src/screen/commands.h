#pragma once

#include <string>

#include "screen/messages.h"
#include "tui/runtime/command.h"

namespace drovix {

/// Uploads the file in the background and delivers an uploadMsg. The values
/// are captured now: later changes of the screen do not reach it.
tui::Cmd uploadApp(const std::string& key, const std::string& path, ProgressChannelPtr channel);

/// Waits for the next value on `channel`: a progressMsg, or no message once
/// the channel is closed.
tui::Cmd waitForProgress(ProgressChannelPtr channel);

/// Waits again on the channel that `msg` came from.
tui::Cmd waitForProgressMsgChan(const progressMsg& msg);

}  // namespace drovix
