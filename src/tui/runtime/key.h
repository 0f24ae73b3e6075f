#pragma once

#include <string>

namespace tui {

/// A key press, or text pasted through the terminal (bracketed paste).
struct KeyMsg {
  /// The key type's name without any "alt+" prefix: "enter", "esc", "tab",
  /// "shift+tab", "backspace", "delete", "insert", "home", "end", "pgup",
  /// "pgdown", "up", "down", "left", "right", "f1".."f12" (these with "ctrl+"
  /// and "shift+" prefixes when so modified, as "ctrl+left"), and the control
  /// bytes "ctrl+@", "ctrl+a".."ctrl+z", "ctrl+\\", "ctrl+]", "ctrl+^",
  /// "ctrl+_" (byte 8 is "ctrl+h", byte 10 "ctrl+j"). For typed or pasted
  /// characters it is "runes".
  std::string type;
  /// The characters typed or pasted, UTF-8; empty for special keys.
  std::string runes;
  bool alt = false;    ///< pressed with Alt (the escape prefix)
  bool paste = false;  ///< the text of a bracketed paste

  /// The name that key bindings match: "alt+" when alt is set, then the type,
  /// or the characters themselves for "runes" ("a", "alt+f"). A paste is
  /// named "[<text>]" so that pasted words never match a binding.
  std::string name() const {
    std::string n = alt ? "alt+" : "";
    if (type != "runes") return n + type;
    return n + (paste ? "[" + runes + "]" : runes);
  }
};

}  // namespace tui
