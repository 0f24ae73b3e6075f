// Any sequence of keys, pastes and new values leaves the text field within its
// limit, its cursor inside the value, and its line drawing the window of the
// value that its scrolling rules give, padded to the room and the cursor cell.
//
// Input: the character limit (0: none), the width in cells (0: whole value;
// the top bit adds a placeholder), then operations, each an opcode byte and
// its arguments.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tui/runtime/key.h"
#include "tui/style/width.h"
#include "tui/widgets/text_field.h"

namespace {

constexpr std::string_view kPrompt = "> ";
constexpr std::string_view kCursorOn = "\x1b[7m";
constexpr std::string_view kCursorOff = "\x1b[0m";

/// The special keys the field acts on, and some it must ignore.
constexpr const char* kKeys[] = {
    "right",  "left", "ctrl+f", "ctrl+b", "ctrl+right", "ctrl+left", "backspace", "delete", "ctrl+w",
    "ctrl+k", "ctrl+u", "ctrl+h", "ctrl+d", "home",      "end",       "ctrl+a",    "ctrl+e", "tab",
    "up",     "down", "ctrl+p", "ctrl+n", "enter",      "esc",       "ctrl+v",    "insert", "f1",
};

/// Characters that make a difference: word letters for alt+f/b/d, spaces of
/// several kinds, wide, zero-width and combining characters, control
/// characters and a byte that is not UTF-8.
constexpr const char* kCharacters[] = {
    "a", "f", "b", "d", " ", "\u3000", "\u00a0", "\u4e2d", "\U0001f389", "\u0301", "\u200b", "\t", "\n",
    "\x1b", "\x7f", "\xff",
};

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
  while (pos < text.size()) out += tui::decodeUtf8(text, pos);
  return out;
}

int cells(std::u32string_view chars) {
  int n = 0;
  for (char32_t c : chars) n += tui::charWidth(c);
  return n;
}

void checkPlaceholderLine(const std::string& line, std::u32string_view placeholder, int width) {
  const int least = static_cast<int>(kPrompt.size()) + tui::charWidth(placeholder[0]);
  const int expected = width > 0 ? std::max(width, least) : static_cast<int>(kPrompt.size()) + cells(placeholder);
  if (line.rfind(kPrompt, 0) != 0 || tui::stringWidth(line) != expected) std::abort();
}

/// The part of the value on the line, [start, end), as the field's rules move
/// it after each update.
struct Window {
  size_t start = 0;
  size_t end = 0;

  void follow(std::u32string_view value, size_t cursor, int width) {
    const size_t n = value.size();
    if (width == 0 || cells(value) <= width) {
      start = 0;
      end = n;
      return;
    }
    end = std::min(end, n);
    start = std::min(start, end);
    if (cursor < start) {
      // From the cursor rightwards while the room is not full, each character
      // only if it fits the room plus the cursor cell.
      start = end = cursor;
      for (int taken = 0; end < n && taken <= width && taken + tui::charWidth(value[end]) <= width + 1; ++end) {
        taken += tui::charWidth(value[end]);
      }
    } else if (cursor >= end) {
      // From the cursor leftwards as long as the characters fit the room.
      start = end = cursor;
      for (int taken = 0; start > 0 && taken + tui::charWidth(value[start - 1]) <= width; --start) {
        taken += tui::charWidth(value[start - 1]);
      }
    }
  }
};

/// The value line: the prompt, the window's characters before the cursor, the
/// cursor cell, the window's characters after it, then padding spaces when the
/// window fits the room.
void checkValueLine(const std::string& line, std::u32string_view value, size_t cursor, int width, Window window) {
  if (line.rfind(kPrompt, 0) != 0) std::abort();
  const size_t on = line.find(kCursorOn, kPrompt.size());
  const size_t off = line.find(kCursorOff, on);
  if (on == std::string::npos || off == std::string::npos) std::abort();

  const std::u32string before = decode(std::string_view(line).substr(kPrompt.size(), on - kPrompt.size()));
  const std::u32string cell = decode(std::string_view(line).substr(on + kCursorOn.size(), off - on - kCursorOn.size()));
  const std::u32string rest = decode(std::string_view(line).substr(off + kCursorOff.size()));

  if (window.start > cursor || cursor > window.end || window.end > value.size()) std::abort();
  const std::u32string_view shown = value.substr(window.start, window.end - window.start);
  const std::u32string_view after = cursor < window.end ? value.substr(cursor + 1, window.end - cursor - 1) : U"";
  if (before != value.substr(window.start, cursor - window.start)) std::abort();
  if (cell != (cursor < value.size() ? value.substr(cursor, 1) : U" ")) std::abort();
  if (rest.substr(0, after.size()) != after) std::abort();
  const std::u32string_view padding = std::u32string_view(rest).substr(after.size());
  if (!std::all_of(padding.begin(), padding.end(), [](char32_t c) { return c == U' '; })) std::abort();

  // No upper bound on the width beyond that: a window kept across edits shows
  // the characters now at its places, which may be wider than those it was
  // made for.
  if (width == 0 || cells(shown) > width) {
    if (!padding.empty()) std::abort();
  } else {
    // Room plus the cursor cell, unless the cursor's character beyond the
    // window makes it wider.
    const int drawn = cells(before) + cells(cell) + cells(after);
    if (tui::stringWidth(line) - static_cast<int>(kPrompt.size()) != std::max(width + 1, drawn)) std::abort();
  }
}

tui::KeyMsg key(std::string type, bool alt) { return {std::move(type), "", alt, false}; }
tui::KeyMsg runes(std::string text, bool alt, bool paste) { return {"runes", std::move(text), alt, paste}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const int limit = in.byte() % 128;
  const uint8_t widthByte = in.byte();
  const int width = widthByte % 64;
  const std::string placeholder = widthByte & 0x80 ? "Press Enter to enter file path..." : "";

  tui::TextField field;
  field.setCharLimit(limit).setWidth(width).setPlaceholder(placeholder);
  field.focus();

  Window window;
  while (true) {
    const std::u32string value = decode(field.value());
    if (limit > 0 && value.size() > static_cast<size_t>(limit)) std::abort();
    if (field.cursorPosition() < 0 || static_cast<size_t>(field.cursorPosition()) > value.size()) std::abort();
    const auto cursor = static_cast<size_t>(field.cursorPosition());
    window.follow(value, cursor, width);
    if (!field.cursor().shown()) std::abort();  // nothing here hides it
    const std::string line = field.view(tui::ColorDepth::kTrueColor);
    if (value.empty() && !placeholder.empty()) {
      checkPlaceholderLine(line, decode(placeholder), width);
    } else {
      checkValueLine(line, value, cursor, width, window);
    }

    if (in.empty()) break;
    const uint8_t op = in.byte();
    const bool alt = op & 0x80;
    switch (op % 6) {
      case 0: field.update(key(kKeys[in.byte() % std::size(kKeys)], alt)); break;
      case 1: field.update(runes(kCharacters[in.byte() % std::size(kCharacters)], alt, false)); break;
      case 2: field.update(runes(in.text(8), alt, false)); break;
      case 3: field.update(runes(in.text(80), false, true)); break;
      case 4: field.update(tui::PasteMsg{in.text(80)}); break;
      case 5: field.setValue(in.text(120)); break;
    }
  }
  return 0;
}
