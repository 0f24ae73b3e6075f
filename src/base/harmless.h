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
/// ("\xff"), which an 8-bit terminal could read as a control.
///
/// Nor can the text become a command of the CI runner that reads the output:
/// the second "#" of "##", a name (ASCII letters, digits, "_", "-" and ".";
/// none at all too) and "[", as in "##[", "##vso[", "##teamcity[" or
/// "##octopus[" (obeyed anywhere in a line), is written "\x23", and the
/// second ":" of a "::" that begins a line, after blanks (which runners
/// skip), is written "\x3a". A line begins at the start of `text` and after
/// each line feed, kept or escaped, so both forms read alike.
///
/// Everything else is kept, the backslash included: the escapes are for a
/// person to read, not to be decoded, and a text that holds "\x23" itself
/// shows the same as one whose "#" was escaped. Neither can act.
std::string harmless(std::string_view text, LineFeeds lineFeeds = LineFeeds::kEscape);

}  // namespace drovix
