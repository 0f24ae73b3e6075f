#include "tui/widgets/text_field.h"

#include <utf8proc.h>

#include <algorithm>

#include "support/utf8.h"
#include "tui/runtime/key.h"
#include "tui/style/sgr.h"
#include "tui/style/width.h"

namespace tui {
namespace {

constexpr std::string_view kReverse = "7";

std::u32string decode(std::string_view text) {
  std::u32string out;
  size_t pos = 0;
  while (pos < text.size()) out += support::utf8::decodeReplacingInvalid(text, pos);
  return out;
}

std::string encode(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) support::utf8::append(out, c);
  return out;
}

int width(std::u32string_view text) {
  int cells = 0;
  for (char32_t c : text) cells += charWidth(c);
  return cells;
}

/// Typed or pasted text made fit for one line: line breaks and tabs become
/// spaces, other control characters and undecodable bytes go.
std::u32string clean(std::string_view text) {
  std::u32string out;
  for (char32_t c : decode(text)) {
    if (c == U'\uFFFD') continue;
    if (c == U'\r' || c == U'\n' || c == U'\t') {
      out += U' ';
    } else if (c > 0x1f && (c < 0x7f || c > 0x9f)) {
      out += c;
    }
  }
  return out;
}

bool isSpace(char32_t c) {
  if (c == U' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85) return true;
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

}  // namespace

TextField::TextField() : clipboardReaders_(defaultClipboardReaders()) {}

TextField& TextField::setCharLimit(int limit) {
  limit_ = std::max(limit, 0);
  return *this;
}

TextField& TextField::setWidth(int cells) {
  width_ = std::max(cells, 0);
  moveWindow();
  return *this;
}

TextField& TextField::setPlaceholder(std::string_view text) {
  placeholder_ = decode(text);
  return *this;
}

TextField& TextField::setClipboardReaders(std::vector<ClipboardReader> readers) {
  clipboardReaders_ = std::move(readers);
  return *this;
}

TextField& TextField::setClipboardHiddenVariables(std::vector<std::string> names) {
  clipboardHiddenVariables_ = std::move(names);
  return *this;
}

void TextField::setValue(std::string_view text) {
  value_ = clean(text);
  if (limit_ > 0 && value_.size() > static_cast<size_t>(limit_)) value_.resize(static_cast<size_t>(limit_));
  pos_ = value_.size();
  moveWindow();
}

std::string TextField::value() const { return encode(value_); }

Cmd TextField::pasteCommand() const {
  return [readers = clipboardReaders_, hidden = clipboardHiddenVariables_](const support::StopToken& stop) -> Msg {
    Result<std::string> read = readClipboard(readers, stop, hidden);
    if (!read.ok()) return PasteErrorMsg{read.error()};
    return PasteMsg{std::move(*read)};
  };
}

Cmd TextField::update(const Msg& msg) {
  if (!cursor_.focused()) return {};
  const size_t before = pos_;
  Cmd cmd;
  if (const auto* key = std::any_cast<KeyMsg>(&msg)) {
    if (key->is(KeyKind::kCtrlV)) return pasteCommand();
    handleKey(*key);
  } else if (const auto* paste = std::any_cast<PasteMsg>(&msg)) {
    insert(paste->text);
  } else if (std::any_cast<PasteErrorMsg>(&msg)) {
    // A paste that failed leaves the field as it was, and nothing is shown.
  } else {
    cmd = cursor_.update(msg);
  }
  moveWindow();
  if (pos_ != before) cmd = batch({std::move(cmd), cursor_.wake()});
  return cmd;
}

void TextField::handleKey(const KeyMsg& key) {
  using enum KeyKind;
  const size_t n = value_.size();
  if (key.is(kRight) || key.is(kCtrlF)) {
    pos_ = std::min(pos_ + 1, n);
  } else if (key.is(kLeft) || key.is(kCtrlB)) {
    if (pos_ > 0) --pos_;
  } else if (key.is(kRight, kAlt) || key.is(kRight, kCtrl) || key.isTyped("f", kAlt)) {
    pos_ = wordEndFrom(pos_);
  } else if (key.is(kLeft, kAlt) || key.is(kLeft, kCtrl) || key.isTyped("b", kAlt)) {
    pos_ = wordStartBefore(pos_);
  } else if (key.is(kBackspace, kAlt) || key.is(kCtrlW)) {
    erase(wordStartBefore(pos_), pos_);
  } else if (key.is(kDelete, kAlt) || key.isTyped("d", kAlt)) {
    // At least the character under the cursor goes, then up to the word's end.
    erase(pos_, wordEndFrom(std::min(pos_ + 1, n)));
  } else if (key.is(kCtrlK)) {
    erase(pos_, n);
  } else if (key.is(kCtrlU)) {
    erase(0, pos_);
  } else if (key.is(kBackspace) || key.is(kCtrlH)) {
    if (pos_ > 0) erase(pos_ - 1, pos_);
  } else if (key.is(kDelete) || key.is(kCtrlD)) {
    if (pos_ < n) erase(pos_, pos_ + 1);
  } else if (key.is(kHome) || key.is(kCtrlA)) {
    pos_ = 0;
  } else if (key.is(kEnd) || key.is(kCtrlE)) {
    pos_ = n;
  } else if (key.is(kTab) || key.is(kUp) || key.is(kDown) || key.is(kCtrlP) || key.is(kCtrlN)) {
    // Keys that would pick a suggestion; this field offers none.
  } else {
    insert(key.runes);
  }
}

size_t TextField::wordEndFrom(size_t pos) const {
  const size_t n = value_.size();
  while (pos < n && isSpace(value_[pos])) ++pos;
  while (pos < n && !isSpace(value_[pos])) ++pos;
  return pos;
}

size_t TextField::wordStartBefore(size_t pos) const {
  while (pos > 0 && isSpace(value_[pos - 1])) --pos;
  while (pos > 0 && !isSpace(value_[pos - 1])) --pos;
  return pos;
}

void TextField::erase(size_t from, size_t to) {
  value_.erase(from, to - from);
  pos_ = from;
}

void TextField::insert(std::string_view text) {
  std::u32string chars = clean(text);
  if (limit_ > 0) {
    const size_t room = value_.size() < static_cast<size_t>(limit_) ? limit_ - value_.size() : 0;
    if (chars.size() > room) chars.resize(room);
  }
  value_.insert(pos_, chars);
  pos_ += chars.size();
}

void TextField::moveWindow() {
  const size_t n = value_.size();
  if (width_ == 0 || width(value_) <= width_) {
    windowStart_ = 0;
    windowEnd_ = n;
    return;
  }
  windowEnd_ = std::min(windowEnd_, n);
  windowStart_ = std::min(windowStart_, windowEnd_);
  if (pos_ < windowStart_) {
    // Scrolled left: the window starts at the cursor and fills to the right,
    // the cursor's own cell allowed one cell beyond the room.
    windowStart_ = pos_;
    size_t end = pos_;
    int taken = 0;
    while (end < n && taken <= width_) {
      taken += charWidth(value_[end]);
      if (taken > width_ + 1) break;
      ++end;
    }
    windowEnd_ = end;
  } else if (pos_ >= windowEnd_) {
    // Scrolled right: the window ends at the cursor and fills to the left.
    windowEnd_ = pos_;
    size_t start = pos_;
    int taken = 0;
    while (start > 0 && taken + charWidth(value_[start - 1]) <= width_) {
      taken += charWidth(value_[start - 1]);
      --start;
    }
    windowStart_ = start;
  }
}

std::string TextField::view(ColorDepth depth) const {
  return value_.empty() && !placeholder_.empty() ? placeholderView(depth) : valueView(depth);
}

std::string TextField::placeholderView(ColorDepth depth) const {
  const std::string colorCode = colorParams(placeholderColor_, Layer::kForeground, depth);
  const std::string cursorCode = depth == ColorDepth::kNone ? "" : std::string(kReverse);
  const std::u32string first = placeholder_.substr(0, 1);
  std::string rest = encode(std::u32string_view(placeholder_).substr(1));

  std::string line = prompt_ + paint(encode(first), cursor_.shown() ? cursorCode : colorCode);
  if (width_ > 0) {
    const int room = width_ - stringWidth(prompt_) - width(first);
    if (stringWidth(rest) > room) rest = room > 0 ? truncateToWidth(rest, room - 1) + "…" : "";
  }
  line += paint(rest, colorCode);
  const int missing = width_ - stringWidth(line);
  if (missing > 0) line += std::string(static_cast<size_t>(missing), ' ');
  return line;
}

std::string TextField::valueView(ColorDepth depth) const {
  const std::u32string_view value(value_);
  const std::u32string_view before = value.substr(windowStart_, pos_ - windowStart_);
  const std::u32string cursorChar = pos_ < value.size() ? std::u32string(1, value[pos_]) : U" ";
  const std::u32string_view after = pos_ < windowEnd_ ? value.substr(pos_ + 1, windowEnd_ - pos_ - 1) : U"";

  const std::string cursorCode = depth == ColorDepth::kNone || !cursor_.shown() ? "" : std::string(kReverse);
  std::string line = prompt_ + encode(before) + paint(encode(cursorChar), cursorCode) + encode(after);
  if (width_ > 0 && width(value.substr(windowStart_, windowEnd_ - windowStart_)) <= width_) {
    // Room for the value plus the cursor's cell after it.
    const int missing = width_ + 1 - (width(before) + width(cursorChar) + width(after));
    if (missing > 0) line += std::string(static_cast<size_t>(missing), ' ');
  }
  return line;
}

}  // namespace tui
