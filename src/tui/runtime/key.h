#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tui {

/// Which key was pressed. Control bytes that have no key of their own are
/// their ctrl+ kinds (byte 8 is kCtrlH, a line feed kCtrlJ); bytes 9, 13, 27
/// and 127 are kTab, kEnter, kEsc and kBackspace.
enum class KeyKind : uint8_t {
  kRunes,  ///< typed or pasted characters, in KeyMsg::runes
  kEnter,
  kEsc,
  kTab,
  kBackspace,
  kDelete,
  kInsert,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kUp,
  kDown,
  kLeft,
  kRight,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kCtrlAt,
  kCtrlA,
  kCtrlB,
  kCtrlC,
  kCtrlD,
  kCtrlE,
  kCtrlF,
  kCtrlG,
  kCtrlH,
  kCtrlJ,
  kCtrlK,
  kCtrlL,
  kCtrlN,
  kCtrlO,
  kCtrlP,
  kCtrlQ,
  kCtrlR,
  kCtrlS,
  kCtrlT,
  kCtrlU,
  kCtrlV,
  kCtrlW,
  kCtrlX,
  kCtrlY,
  kCtrlZ,
  kCtrlBackslash,
  kCtrlCloseBracket,
  kCtrlCaret,
  kCtrlUnderscore,
};

/// The modifier keys held with a key, as bits; the values are those of
/// xterm's modifier parameter less one.
using Modifiers = uint8_t;
inline constexpr Modifiers kNoModifiers = 0;
inline constexpr Modifiers kShift = 1;
inline constexpr Modifiers kAlt = 2;
inline constexpr Modifiers kCtrl = 4;

/// A key press, or text pasted through the terminal (bracketed paste). Alt
/// may come with any key (the escape prefix); Ctrl and Shift only with the
/// keys that have no byte of their own (arrows, Home, Delete, F1, Tab...).
struct KeyMsg {
  KeyKind kind = KeyKind::kRunes;
  Modifiers modifiers = kNoModifiers;
  /// The characters typed or pasted, UTF-8; empty for other kinds.
  std::string runes;
  bool paste = false;  ///< the text of a bracketed paste

  /// The key `kind` with `modifiers`.
  static KeyMsg special(KeyKind kind, Modifiers modifiers = kNoModifiers);
  /// The character (or characters) `text` typed, with `modifiers`.
  static KeyMsg typed(std::string text, Modifiers modifiers = kNoModifiers);
  /// `text` pasted.
  static KeyMsg pasted(std::string text);

  /// Whether this is the key `kind` with exactly `modifiers` held.
  bool is(KeyKind kind, Modifiers modifiers = kNoModifiers) const {
    return this->kind == kind && this->modifiers == modifiers;
  }
  /// Whether this is `text` typed (not pasted) with exactly `modifiers` held.
  bool isTyped(std::string_view text, Modifiers modifiers = kNoModifiers) const {
    return kind == KeyKind::kRunes && !paste && this->modifiers == modifiers && runes == text;
  }
  bool alt() const { return (modifiers & kAlt) != 0; }

  /// The key's name for people and logs: the held modifiers as "alt+",
  /// "ctrl+", "shift+" in that order, then the kind's name ("enter", "pgup",
  /// "ctrl+w", "f5") or the characters themselves ("alt+f", "é"). A paste is
  /// named "[<text>]", so that no pasted text reads like a key.
  std::string name() const;

  friend bool operator==(const KeyMsg&, const KeyMsg&) = default;
};

/// The name of `kind` without modifiers: "enter", "esc", "pgdown", "ctrl+@",
/// "f12"; "runes" for characters.
std::string_view keyKindName(KeyKind kind);

}  // namespace tui
