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
  /// sequence cut by the read) is kept for the next chunk; a lone escape byte
  /// at the end of a chunk is the Escape key, since a person typed it.
  std::vector<KeyMsg> feed(std::string_view chunk);

 private:
  /// Parses from `pos`; returns the position after what was consumed, or
  /// std::string_view::npos when the rest needs more bytes.
  size_t parseOne(std::string_view buf, size_t pos, std::vector<KeyMsg>& out);
  size_t parsePaste(std::string_view buf, size_t pos, std::vector<KeyMsg>& out);

  std::string pending_;
  bool inPaste_ = false;
  std::string paste_;
};

}  // namespace tui
