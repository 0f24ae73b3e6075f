#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tui/runtime/command.h"
#include "tui/runtime/key.h"
#include "tui/style/color.h"
#include "tui/style/color_depth.h"
#include "tui/widgets/clipboard.h"
#include "tui/widgets/cursor.h"

namespace tui {

/// Text read from the system clipboard for the field to insert.
struct PasteMsg {
  std::string text;
};

/// Why the clipboard could not be read.
struct PasteErrorMsg {
  Error error;
};

/// A single-line text input: a prompt, the value with a blinking cursor, the
/// editing keys of a shell line, and paste. Its state is a plain value; the
/// screen keeps it and hands it every message.
class TextField {
 public:
  TextField();

  /// At most `limit` characters (code points); 0 for no limit.
  TextField& setCharLimit(int limit);
  /// Room for the value in cells; wider values scroll. 0 to show it whole.
  TextField& setWidth(int cells);
  /// Text drawn while the value is empty.
  TextField& setPlaceholder(std::string_view text);
  /// Programs that read the clipboard for ctrl+v, tried in order.
  TextField& setClipboardReaders(std::vector<ClipboardReader> readers);
  /// Environment variables the clipboard readers are started without: the
  /// program's secrets, which they have no use for.
  TextField& setClipboardHiddenVariables(std::vector<std::string> names);

  /// Replaces the value, cleaned and cut to the limit as typed text would be;
  /// the cursor goes to its end (to 0 for an empty text).
  void setValue(std::string_view text);
  std::string value() const;
  /// From 0 (before the first character) to the number of characters.
  int cursorPosition() const { return static_cast<int>(pos_); }

  /// Gives the field focus and shows the cursor; returns the blink timer's command.
  Cmd focus() { return cursor_.focus(); }
  bool focused() const { return cursor_.focused(); }
  /// The command that starts the focused cursor's blinking.
  static Cmd startBlink() { return Cursor::startBlink(); }
  const Cursor& cursor() const { return cursor_; }

  /// Handles keys, paste results and the cursor's messages while focused;
  /// returns the command to run, if any.
  Cmd update(const Msg& msg);

  /// The field's line at colour depth `depth`.
  std::string view(ColorDepth depth) const;
  /// view() at the depth this process decided for its styles.
  std::string view() const { return view(stylesColorDepth()); }

 private:
  void handleKey(const KeyMsg& key);
  void insert(std::string_view text);
  void erase(size_t from, size_t to);
  /// Past the spaces from `pos`, then past the word after them.
  size_t wordEndFrom(size_t pos) const;
  /// Back over the spaces before `pos`, then to the start of the word before them.
  size_t wordStartBefore(size_t pos) const;
  /// Moves the visible window so that the cursor stays inside it.
  void moveWindow();
  std::string placeholderView(ColorDepth depth) const;
  std::string valueView(ColorDepth depth) const;
  Cmd pasteCommand() const;

  std::string prompt_ = "> ";
  std::u32string placeholder_;
  Color placeholderColor_ = Color::palette(240);
  std::vector<ClipboardReader> clipboardReaders_;
  std::vector<std::string> clipboardHiddenVariables_;
  int limit_ = 0;
  int width_ = 0;

  std::u32string value_;
  size_t pos_ = 0;
  size_t windowStart_ = 0;
  size_t windowEnd_ = 0;
  Cursor cursor_;
};

}  // namespace tui
