#pragma once

#include <string>
#include <string_view>

namespace tui {

/// Cells a character takes on a terminal: 0 (combining, control), 1, or 2
/// (East Asian wide and emoji).
int charWidth(char32_t c);

/// Length of the escape sequence (CSI, OSC, or a two-byte ESC x) starting at
/// `pos`, or 0 when no escape sequence starts there.
size_t escapeSequenceLength(std::string_view text, size_t pos);

/// Cells `text` takes on a terminal; escape sequences take none.
int stringWidth(std::string_view text);

/// `text` cut to at most `width` cells. Escape sequences are kept, those after
/// the cut included, so that styles opened before it are still closed.
std::string truncateToWidth(std::string_view text, int width);

}  // namespace tui
