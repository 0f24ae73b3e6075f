#include "tui/runtime/input_parser.h"

#include <optional>

#include "support/utf8.h"

namespace tui {
namespace {

constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr size_t kNeedMore = std::string_view::npos;
constexpr char kEsc = '\x1b';
/// Numbers in a sequence stop growing past these: no key or report needs
/// more, and a flood of digits cannot overflow them.
constexpr int kMaxParameter = 100000;
constexpr int kMaxModifier = 1000;

bool isControl(unsigned char b) { return b < 0x20 || b == 0x7f; }

/// The key a control byte stands for; ESC itself is handled by the caller.
KeyKind controlKey(unsigned char b) {
  using enum KeyKind;
  // A table laid out by hand, in columns.
  // clang-format off
  static constexpr KeyKind kByControlByte[0x20] = {
      kCtrlAt, kCtrlA, kCtrlB, kCtrlC, kCtrlD, kCtrlE, kCtrlF, kCtrlG, kCtrlH,         kTab,
      kCtrlJ,  kCtrlK, kCtrlL, kEnter, kCtrlN, kCtrlO, kCtrlP, kCtrlQ, kCtrlR,         kCtrlS,
      kCtrlT,  kCtrlU, kCtrlV, kCtrlW, kCtrlX, kCtrlY, kCtrlZ, kEsc,   kCtrlBackslash, kCtrlCloseBracket,
      kCtrlCaret, kCtrlUnderscore,
  };
  // clang-format on
  return b == 0x7f ? kBackspace : kByControlByte[b];
}

Modifiers altIf(bool alt) { return alt ? kAlt : kNoModifiers; }

/// Text with every invalid UTF-8 byte replaced by U+FFFD.
std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) support::utf8::append(out, support::utf8::decodeReplacingInvalid(text, pos));
  return out;
}

/// The modifiers of xterm's modifier parameter (1 + the bits); a Meta bit
/// is dropped.
Modifiers modifiersOf(int param) {
  return param > 1 ? static_cast<Modifiers>((param - 1) & (kShift | kAlt | kCtrl)) : kNoModifiers;
}

std::optional<KeyKind> letterKey(char final) {
  using enum KeyKind;
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    default: return std::nullopt;
  }
}

std::optional<KeyKind> tildeKey(int code) {
  using enum KeyKind;
  switch (code) {
    case 1:
    case 7: return kHome;
    case 2: return kInsert;
    case 3: return kDelete;
    case 4:
    case 8: return kEnd;
    case 5: return kPageUp;
    case 6: return kPageDown;
    case 11: return kF1;
    case 12: return kF2;
    case 13: return kF3;
    case 14: return kF4;
    case 15: return kF5;
    case 17: return kF6;
    case 18: return kF7;
    case 19: return kF8;
    case 20: return kF9;
    case 21: return kF10;
    case 23: return kF11;
    case 24: return kF12;
    default: return std::nullopt;
  }
}

/// The numbers of a CSI parameter string; empty fields are 0.
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out(1, 0);
  for (char c : params) {
    if (c == ';' || c == ':') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9' && out.back() < kMaxParameter) {
      out.back() = out.back() * 10 + (c - '0');
    }
  }
  return out;
}

struct Parsed {
  size_t next = kNeedMore;    ///< position after the sequence
  std::optional<KeyMsg> key;  ///< none for sequences we do not use
  bool pasteStart = false;
};

/// A CSI sequence at `pos` (ESC '[' ...). With `complete`, no more bytes
/// come after `buf`: what it starts is taken as it stands.
Parsed parseCsi(std::string_view buf, size_t pos, bool complete) {
  const Parsed notASequence{pos + 2, KeyMsg::typed("[", kAlt)};  // Alt+[, then the bytes after it
  size_t i = pos + 2;
  while (i < buf.size()) {
    const auto b = static_cast<unsigned char>(buf[i]);
    if (b >= 0x40 && b <= 0x7e) break;
    if (b < 0x20 || b > 0x3f) return notASequence;
    ++i;
  }
  if (i == buf.size()) return complete ? notASequence : Parsed{};
  const char final = buf[i];
  const std::string_view params = buf.substr(pos + 2, i - pos - 2);
  Parsed p{i + 1, std::nullopt};
  if (!params.empty() && params.front() >= '<' && params.front() <= '?') return p;  // private: mouse, reports
  const std::vector<int> n = numbers(params);
  const Modifiers modifiers = modifiersOf(n.size() > 1 ? n[1] : 1);
  if (final == '~') {
    if (n[0] == 200) {
      p.pasteStart = true;
    } else if (auto kind = tildeKey(n[0])) {
      p.key = KeyMsg::special(*kind, modifiers);
    }
  } else if (final == 'Z') {  // back-tab: Tab with Shift
    p.key = KeyMsg::special(KeyKind::kTab, modifiers | kShift);
  } else if (final >= 'a' && final <= 'd') {  // rxvt: Shift+arrow
    p.key = KeyMsg::special(*letterKey(static_cast<char>(final - 'a' + 'A')), kShift);
  } else if (auto kind = letterKey(final)) {
    p.key = KeyMsg::special(*kind, modifiers);
  }
  return p;
}

/// An SS3 sequence at `pos` (ESC 'O' ...), sent in application cursor mode.
Parsed parseSs3(std::string_view buf, size_t pos, bool complete) {
  size_t i = pos + 2;
  int modifier = 0;
  while (i < buf.size() && buf[i] >= '0' && buf[i] <= '9' && modifier < kMaxModifier) {
    modifier = modifier * 10 + (buf[i++] - '0');
  }
  if (i == buf.size()) return complete ? Parsed{pos + 2, KeyMsg::typed("O", kAlt)} : Parsed{};  // Alt+O
  const char final = buf[i];
  Parsed p{i + 1, std::nullopt};
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl+arrow
    p.key = KeyMsg::special(*letterKey(static_cast<char>(final - 'a' + 'A')), kCtrl);
  } else if (final == 'M') {
    p.key = KeyMsg::special(KeyKind::kEnter);  // keypad Enter
  } else if (auto kind = letterKey(final)) {
    p.key = KeyMsg::special(*kind, modifiersOf(modifier));
  }
  return p;
}

/// One key that is not an escape sequence at `pos`: a control byte or a
/// character.
Parsed parsePlain(std::string_view buf, size_t pos, bool alt, bool complete) {
  const auto b = static_cast<unsigned char>(buf[pos]);
  if (isControl(b)) return {pos + 1, KeyMsg::special(controlKey(b), altIf(alt))};
  // A character cut by the end of what has been read waits for its rest;
  // bytes that can never make one are replaced now.
  if (!complete && support::utf8::endsMidCharacter(buf, pos)) return {};
  size_t next = pos;
  std::string text;
  support::utf8::append(text, support::utf8::decodeReplacingInvalid(buf, next));
  return {next, KeyMsg::typed(std::move(text), altIf(alt))};
}

/// Whatever starts with the escape byte at `pos`. An escape byte that ends
/// `buf` may start a key whose rest is still on its way; only `complete`
/// makes it the Escape key.
Parsed parseEscape(std::string_view buf, size_t pos, bool complete) {
  if (pos + 1 == buf.size()) return complete ? Parsed{pos + 1, KeyMsg::special(KeyKind::kEsc)} : Parsed{};
  const char next = buf[pos + 1];
  if (next == '[') return parseCsi(buf, pos, complete);
  if (next == 'O') return parseSs3(buf, pos, complete);
  if (next == kEsc) {
    // Alt with a key that itself starts with ESC: Alt+Esc, or Alt+arrow on
    // terminals that prefix the whole sequence.
    if (pos + 2 == buf.size() && !complete) return {};
    if (pos + 2 < buf.size() && (buf[pos + 2] == '[' || buf[pos + 2] == 'O')) {
      Parsed inner = parseEscape(buf, pos + 1, complete);
      if (inner.key) inner.key->modifiers |= kAlt;
      return inner;
    }
    return {pos + 2, KeyMsg::special(KeyKind::kEsc, kAlt)};
  }
  return parsePlain(buf, pos + 1, true, complete);
}

}  // namespace

std::vector<KeyMsg> InputParser::feed(std::string_view chunk) {
  std::string buf = std::move(pending_);
  pending_.clear();
  buf.append(chunk);
  return parse(buf, false);
}

std::vector<KeyMsg> InputParser::flush() {
  if (!holdsIncompleteKey()) return {};
  const std::string buf = std::move(pending_);
  pending_.clear();
  return parse(buf, true);
}

std::vector<KeyMsg> InputParser::parse(std::string_view buf, bool complete) {
  std::vector<KeyMsg> out;
  size_t pos = 0;
  while (pos < buf.size()) {
    const size_t next = inPaste_ ? parsePaste(buf, pos, out) : parseOne(buf, pos, complete, out);
    if (next == kNeedMore) {
      pending_ = buf.substr(pos);
      break;
    }
    pos = next;
  }
  return out;
}

size_t InputParser::parseOne(std::string_view buf, size_t pos, bool complete, std::vector<KeyMsg>& out) {
  const Parsed p = buf[pos] == kEsc ? parseEscape(buf, pos, complete) : parsePlain(buf, pos, false, complete);
  if (p.next == kNeedMore) return kNeedMore;
  if (p.pasteStart) {
    inPaste_ = true;
    paste_.clear();
  }
  if (p.key) out.push_back(*p.key);
  return p.next;
}

size_t InputParser::parsePaste(std::string_view buf, size_t pos, std::vector<KeyMsg>& out) {
  const size_t end = buf.find(kPasteEnd, pos);
  if (end != std::string_view::npos) {
    paste_.append(buf.substr(pos, end - pos));
    inPaste_ = false;
    if (!paste_.empty()) out.push_back(KeyMsg::pasted(validUtf8(paste_)));
    paste_.clear();
    return end + kPasteEnd.size();
  }
  // Keep back a tail that may be the start of the end marker cut by the read.
  size_t keep = std::min(kPasteEnd.size() - 1, buf.size() - pos);
  while (keep > 0 && buf.substr(buf.size() - keep) != kPasteEnd.substr(0, keep)) --keep;
  if (keep == buf.size() - pos) return kNeedMore;
  paste_.append(buf.substr(pos, buf.size() - keep - pos));
  return buf.size() - keep;
}

}  // namespace tui
