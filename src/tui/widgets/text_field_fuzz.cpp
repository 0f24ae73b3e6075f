// Any sequence of keys, pastes and new values leaves the text field within its
// limit and its cursor inside the value, and its line a faithful picture: the
// prompt, a run of the value around the cursor with the cursor cell marked,
// then only spaces; the whole value when it fits the room; nothing that a
// terminal would obey but the field's own colour codes.
//
// Input: the character limit (0: none), the width in cells (0: whole value;
// the top bit adds a placeholder), then operations, each an opcode byte and
// its arguments.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/utf8.h"
#include "tui/runtime/key.h"
#include "tui/style/width.h"
#include "tui/widgets/text_field.h"

namespace {

using tui::KeyKind;
using tui::KeyMsg;

constexpr std::string_view kPrompt = "> ";
constexpr std::string_view kCursorOn = "\x1b[7m";
constexpr std::string_view kReset = "\x1b[0m";

struct Key {
  KeyKind kind;
  tui::Modifiers modifiers = tui::kNoModifiers;
};

/// The special keys the field acts on, and some it must ignore.
// A table laid out by hand, in columns.
// clang-format off
constexpr Key kKeys[] = {
    {KeyKind::kRight},      {KeyKind::kLeft},      {KeyKind::kCtrlF},  {KeyKind::kCtrlB},
    {KeyKind::kRight, tui::kCtrl}, {KeyKind::kLeft, tui::kCtrl}, {KeyKind::kBackspace}, {KeyKind::kDelete},
    {KeyKind::kCtrlW},      {KeyKind::kCtrlK},     {KeyKind::kCtrlU},  {KeyKind::kCtrlH},
    {KeyKind::kCtrlD},      {KeyKind::kHome},      {KeyKind::kEnd},    {KeyKind::kCtrlA},
    {KeyKind::kCtrlE},      {KeyKind::kTab},       {KeyKind::kUp},     {KeyKind::kDown},
    {KeyKind::kCtrlP},      {KeyKind::kCtrlN},     {KeyKind::kEnter},  {KeyKind::kEsc},
    {KeyKind::kCtrlV},      {KeyKind::kInsert},    {KeyKind::kF1},
};
// clang-format on

/// Characters that make a difference: word letters for alt+f/b/d, spaces of
/// several kinds, wide, zero-width and combining characters, control
/// characters and a byte that is not UTF-8.
// A table laid out by hand, in columns.
// clang-format off
constexpr const char* kCharacters[] = {
    "a", "f", "b", "d", " ", "\u3000", "\u00a0", "\u4e2d", "\U0001f389", "\u0301", "\u200b", "\t", "\n",
    "\x1b", "\x7f", "\xff",
};
// clang-format on

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ == size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  /// Up to `max` bytes, their count given by the next byte.
  std::string text(size_t max) {
    const size_t n = std::min<size_t>(byte() % (max + 1), size_ - pos_);
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

std::u32string decode(std::string_view text) {
  std::u32string out;
  size_t pos = 0;
  while (pos < text.size()) out += support::utf8::decodeReplacingInvalid(text, pos);
  return out;
}

int cells(std::u32string_view chars) {
  int n = 0;
  for (char32_t c : chars) n += tui::charWidth(c);
  return n;
}

bool allSpaces(std::u32string_view chars) {
  return std::all_of(chars.begin(), chars.end(), [](char32_t c) { return c == U' '; });
}

/// Nothing in `line` that a terminal obeys but SGR colour codes.
void checkNoControls(std::string_view line) {
  for (size_t pos = 0; pos < line.size();) {
    if (line[pos] == '\x1b') {
      const size_t length = tui::escapeSequenceLength(line, pos);
      if (length == 0 || line.substr(pos, 2) != "\x1b[" || line[pos + length - 1] != 'm') std::abort();
      pos += length;
      continue;
    }
    const char32_t c = support::utf8::decodeReplacingInvalid(line, pos);
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) std::abort();
  }
}

void checkPlaceholderLine(const std::string& line, std::u32string_view placeholder, int width) {
  const int least = static_cast<int>(kPrompt.size()) + tui::charWidth(placeholder[0]);
  const int expected = width > 0 ? std::max(width, least) : static_cast<int>(kPrompt.size()) + cells(placeholder);
  if (line.rfind(kPrompt, 0) != 0 || tui::stringWidth(line) != expected) std::abort();
}

/// The value's line: the prompt; the characters just before the cursor; the
/// cursor cell, reversed; the characters just after it; then spaces.
/// `endPressed`: the last key was End, so the run ends at the cursor and holds
/// as many characters as fit the room.
void checkValueLine(const std::string& line, std::u32string_view value, size_t cursor, int width, bool endPressed) {
  if (line.rfind(kPrompt, 0) != 0) std::abort();
  const size_t on = line.find(kCursorOn, kPrompt.size());
  const size_t off = line.find(kReset, on);
  if (on == std::string::npos || off == std::string::npos) std::abort();
  const std::u32string before = decode(std::string_view(line).substr(kPrompt.size(), on - kPrompt.size()));
  const std::u32string cell = decode(std::string_view(line).substr(on + kCursorOn.size(), off - on - kCursorOn.size()));
  const std::u32string rest = decode(std::string_view(line).substr(off + kReset.size()));

  if (before.size() > cursor || value.substr(cursor - before.size(), before.size()) != before) std::abort();
  if (cell != (cursor < value.size() ? value.substr(cursor, 1) : U" ")) std::abort();
  const std::u32string_view following = cursor < value.size() ? value.substr(cursor + 1) : U"";
  size_t after = 0;
  while (after < rest.size() && after < following.size() && rest[after] == following[after]) ++after;
  const std::u32string_view padding = std::u32string_view(rest).substr(after);
  if (!allSpaces(padding)) std::abort();

  if (width == 0 || cells(value) <= width) {
    // All of it, padded to the room and the cursor cell.
    if (before.size() != cursor || rest.substr(0, following.size()) != following) std::abort();
    const int drawn = tui::stringWidth(line) - static_cast<int>(kPrompt.size());
    const int content = cells(value) + (cursor == value.size() ? 1 : 0);
    if (drawn != (width == 0 ? content : std::max(width + 1, content))) std::abort();
  } else if (endPressed) {
    // The room filled from the cursor leftwards.
    if (cursor != value.size() || cells(before) > width) std::abort();
    if (before.size() < cursor && cells(before) + tui::charWidth(value[cursor - before.size() - 1]) <= width) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const int limit = in.byte() % 128;
  const uint8_t widthByte = in.byte();
  const int width = widthByte % 64;
  const std::string placeholder = widthByte & 0x80 ? "Press Enter to enter file path..." : "";

  tui::TextField field;
  field.setCharLimit(limit).setWidth(width).setPlaceholder(placeholder);
  (void)field.focus();

  bool endPressed = false;
  while (true) {
    const std::u32string value = decode(field.value());
    if (limit > 0 && value.size() > static_cast<size_t>(limit)) std::abort();
    if (field.cursorPosition() < 0 || static_cast<size_t>(field.cursorPosition()) > value.size()) std::abort();
    if (!field.cursor().shown()) std::abort();  // nothing here hides it
    const std::string line = field.view(tui::ColorDepth::kTrueColor);
    checkNoControls(line);
    if (value.empty() && !placeholder.empty()) {
      checkPlaceholderLine(line, decode(placeholder), width);
    } else {
      checkValueLine(line, value, static_cast<size_t>(field.cursorPosition()), width, endPressed);
    }

    if (in.empty()) break;
    const uint8_t op = in.byte();
    const tui::Modifiers alt = op & 0x80 ? tui::kAlt : tui::kNoModifiers;
    endPressed = false;
    switch (op % 6) {
      case 0: {
        const Key key = kKeys[in.byte() % std::size(kKeys)];
        const KeyMsg msg = KeyMsg::special(key.kind, key.modifiers | alt);
        (void)field.update(msg);
        endPressed = msg.is(KeyKind::kEnd) || msg.is(KeyKind::kCtrlE);
        break;
      }
      case 1: (void)field.update(KeyMsg::typed(kCharacters[in.byte() % std::size(kCharacters)], alt)); break;
      case 2: (void)field.update(KeyMsg::typed(in.text(8), alt)); break;
      case 3: (void)field.update(KeyMsg::pasted(in.text(80))); break;
      case 4: (void)field.update(tui::PasteMsg{in.text(80)}); break;
      case 5: field.setValue(in.text(120)); break;
    }
  }
  return 0;
}
