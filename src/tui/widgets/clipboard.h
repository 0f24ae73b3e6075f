#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tui {

/// A program that writes the clipboard's text to its standard output, with
/// its arguments: {"xclip", "-selection", "clipboard", "-o"}.
using ClipboardReader = std::vector<std::string>;

/// The readers to try in order: pbpaste, then the usual Wayland and X11 tools
/// for systems without it.
const std::vector<ClipboardReader>& defaultClipboardReaders();

/// What reading the clipboard gave: its text, or why there is none.
struct ClipboardText {
  std::string text;
  std::optional<std::string> error;
};

/// Runs the readers in order, without a shell, until one succeeds; returns its
/// output. Without success the error names the last program that ran and
/// failed, or else the programs that were not found.
ClipboardText readClipboard(const std::vector<ClipboardReader>& readers);

}  // namespace tui
