#pragma once

#include <cstddef>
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

/// The most of a reader's output that is taken, in bytes: far more than a
/// person pastes into a line, so that a huge clipboard costs this much memory
/// instead of its own size.
inline constexpr std::size_t kClipboardReadLimit = std::size_t{1} << 20;

/// Runs the readers in order, without a shell, until one succeeds; gives its
/// output. Without success the error names the last program that ran and
/// failed, or else the programs that were not found. A stop kills the
/// reader that runs (one that never ends would hold the program's end) and
/// tries no other. Output past kClipboardReadLimit is not read: the reader
/// is killed and what came before, cut at a whole character, is its text.
/// The readers get this process's environment without the variables named
/// in `hidden` (secrets they have no use for).
Result<std::string> readClipboard(const std::vector<ClipboardReader>& readers, const support::StopToken& stop = {},
                                  const std::vector<std::string>& hidden = {});

}  // namespace tui
