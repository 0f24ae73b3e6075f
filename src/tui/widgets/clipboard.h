#pragma once

#include <string>
#include <vector>

#include "support/stop_token.h"
#include "tui/runtime/result.h"

namespace tui {

/// A program that writes the clipboard's text to its standard output, with
/// its arguments: {"xclip", "-selection", "clipboard", "-o"}.
using ClipboardReader = std::vector<std::string>;

/// The readers to try in order: pbpaste, then the usual Wayland and X11 tools
/// for systems without it.
const std::vector<ClipboardReader>& defaultClipboardReaders();

/// Runs the readers in order, without a shell, until one succeeds; gives its
/// output. Without success the error names the last program that ran and
/// failed, or else the programs that were not found. A stop kills the
/// reader that runs (one that never ends would hold the program's end) and
/// tries no other.
Result<std::string> readClipboard(const std::vector<ClipboardReader>& readers, const support::StopToken& stop = {});

}  // namespace tui
