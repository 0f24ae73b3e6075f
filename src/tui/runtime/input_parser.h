#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tui/runtime/key.h"

namespace tui {

/// Turns the bytes an xterm-compatible terminal sends in raw mode into key
/// messages. Knows nothing of file descriptors: bytes in, keys out.
class InputParser {
 public:
  /// Parses one chunk as read from the terminal. What cannot be finished
  /// without more bytes (a bracketed paste, a UTF-8 character or an escape
  /// sequence cut by the read) is kept for the next chunk. So is an escape
  /// byte at the end of a chunk: the Escape key typed alone, or the start of
  /// a key whose rest comes in the next read.
  std::vector<KeyMsg> feed(std::string_view chunk);

  /// Whether the bytes kept back start a key that more bytes would finish
  /// (a paste under way is no such key): then the caller waits briefly for
  /// them, and calls flush() when none came.
  bool holdsIncompleteKey() const { return !inPaste_ && !pending_.empty(); }

  /// The wait for the rest of a held key is over: the bytes are taken as
  /// they stand (a lone escape byte is the Escape key, ESC '[' is Alt+[, a
  /// cut character is U+FFFD). Nothing without a held key.
  std::vector<KeyMsg> flush();

 private:
  /// Parses `buf` from its start; with `complete`, no more bytes follow it.
  std::vector<KeyMsg> parse(std::string_view buf, bool complete);
  /// Parses from `pos`; returns the position after what was consumed, or
  /// std::string_view::npos when the rest needs more bytes.
  size_t parseOne(std::string_view buf, size_t pos, bool complete, std::vector<KeyMsg>& out);
  size_t parsePaste(std::string_view buf, size_t pos, std::vector<KeyMsg>& out);

  std::string pending_;
  bool inPaste_ = false;
  std::string paste_;
};

}  // namespace tui
