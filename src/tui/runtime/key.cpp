#include "tui/runtime/key.h"

#include <algorithm>
#include <array>

namespace tui {
namespace {

constexpr std::array<std::string_view, static_cast<size_t>(KeyKind::kCtrlUnderscore) + 1> kKindNames = {
    "runes",  "enter",  "esc",     "tab",    "backspace", "delete", "insert", "home",   "end",    "pgup",
    "pgdown", "up",     "down",    "left",   "right",     "f1",     "f2",     "f3",     "f4",     "f5",
    "f6",     "f7",     "f8",      "f9",     "f10",       "f11",    "f12",    "ctrl+@", "ctrl+a", "ctrl+b",
    "ctrl+c", "ctrl+d", "ctrl+e",  "ctrl+f", "ctrl+g",    "ctrl+h", "ctrl+j", "ctrl+k", "ctrl+l", "ctrl+n",
    "ctrl+o", "ctrl+p", "ctrl+q",  "ctrl+r", "ctrl+s",    "ctrl+t", "ctrl+u", "ctrl+v", "ctrl+w", "ctrl+x",
    "ctrl+y", "ctrl+z", "ctrl+\\", "ctrl+]", "ctrl+^",    "ctrl+_",
};
// One name for every kind: a kind added without its name leaves an empty one
// (and one more name than kinds does not compile).
static_assert(std::none_of(kKindNames.begin(), kKindNames.end(), [](std::string_view name) { return name.empty(); }),
              "every KeyKind needs its name in kKindNames");

}  // namespace

KeyMsg KeyMsg::special(KeyKind kind, Modifiers modifiers) { return KeyMsg{kind, modifiers, "", false}; }

KeyMsg KeyMsg::typed(std::string text, Modifiers modifiers) {
  return KeyMsg{KeyKind::kRunes, modifiers, std::move(text), false};
}

KeyMsg KeyMsg::pasted(std::string text) { return KeyMsg{KeyKind::kRunes, kNoModifiers, std::move(text), true}; }

std::string_view keyKindName(KeyKind kind) { return kKindNames[static_cast<size_t>(kind)]; }

std::string KeyMsg::name() const {
  std::string n;
  if (modifiers & kAlt) n += "alt+";
  if (modifiers & kCtrl) n += "ctrl+";
  if (modifiers & kShift) n += "shift+";
  if (kind != KeyKind::kRunes) return n.append(keyKindName(kind));
  return n + (paste ? "[" + runes + "]" : runes);
}

}  // namespace tui
