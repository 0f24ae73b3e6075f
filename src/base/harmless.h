#pragma once

#include <string>
#include <string_view>

namespace drovix {

/// What becomes of line feeds in text made harmless.
enum class LineFeeds {
  kEscape,  ///< written as "\n": the text stays on one line (log entries, URLs)
  kKeep,    ///< kept: the text is drawn inside a panel of its own
};

/// Returns `text` fit to be shown on a terminal however hostile its source:
/// control characters other than tab become visible escapes ("\x1b", "\n",
/// "\u009b"), as do the bidirectional controls that reorder what follows
/// ("\u202e", "\u200f"), the line and paragraph separators ("\u2028"), the
/// byte order mark ("\ufeff") and every byte that is not part of valid UTF-8
/// ("\xff"), which an 8-bit terminal could read as a control. Everything
/// else is kept.
std::string harmless(std::string_view text, LineFeeds lineFeeds = LineFeeds::kEscape);

}  // namespace drovix
