// Arbitrary terminal bytes, however the reads cut them, give the same
// well-formed key messages, once the wait for a key's rest has run out after
// the last read; a bracketed paste gives back its text. A wait that runs out
// after any read gives well-formed keys too.
//
// Input: one byte that seeds the chunk sizes of one of the readings, then the
// bytes the terminal sends.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/utf8.h"
#include "tui/runtime/input_parser.h"

namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

/// Whether `kind` is a control byte's own key (ctrl+a, ctrl+@), which is
/// never further modified by Ctrl or Shift.
bool isControlKey(tui::KeyKind kind) { return kind >= tui::KeyKind::kCtrlAt && kind <= tui::KeyKind::kCtrlUnderscore; }

/// How many characters `text` holds; 0 when it is not valid UTF-8. Counted
/// in place: a key's check costs no allocation.
size_t validCharacters(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) {
    const size_t length = support::utf8::decodeStrict(text, pos).length;
    if (length == 0) return 0;
    pos += length;
  }
  return count;
}

/// `text` with each undecodable byte replaced by U+FFFD.
std::string replacingInvalid(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) support::utf8::append(out, support::utf8::decodeReplacingInvalid(text, pos));
  return out;
}

void checkKey(const tui::KeyMsg& key) {
  using tui::KeyKind;
  if (key.kind > KeyKind::kCtrlUnderscore) std::abort();
  if (key.modifiers & ~(tui::kAlt | tui::kCtrl | tui::kShift)) std::abort();
  const bool runes = key.kind == KeyKind::kRunes;
  if (runes == key.runes.empty()) std::abort();
  if (key.paste && !runes) std::abort();
  // Ctrl and Shift come only with keys that have no byte of their own.
  if ((runes || isControlKey(key.kind)) && (key.modifiers & (tui::kCtrl | tui::kShift))) std::abort();
  if (!runes) return;
  const size_t chars = validCharacters(key.runes);
  if (chars == 0) std::abort();  // runes are always valid UTF-8
  if (key.paste) {
    if (key.alt()) std::abort();
  } else if (chars != 1) {
    std::abort();  // one typed key is one character
  }
}

/// Whether the wait for a key's rest runs out after every read, or only
/// after the last.
enum class Wait { kAfterEachRead, kAfterTheLast };

/// Hands the keys of `from` to `keys`, checking each.
void take(std::vector<tui::KeyMsg>&& from, std::vector<tui::KeyMsg>& keys) {
  for (auto& key : from) {
    checkKey(key);
    keys.push_back(std::move(key));
  }
}

/// The keys of `chunks` fed in turn to a fresh parser, each key checked.
/// The wait runs out only where the parser holds an incomplete key: with
/// none held, the end of the wait must give nothing.
std::vector<tui::KeyMsg> parse(const std::vector<std::string_view>& chunks, Wait wait = Wait::kAfterTheLast) {
  tui::InputParser parser;
  std::vector<tui::KeyMsg> keys;
  for (size_t i = 0; i < chunks.size(); ++i) {
    take(parser.feed(chunks[i]), keys);
    if (!parser.holdsIncompleteKey()) {
      if (!parser.flush().empty()) std::abort();
    } else if (wait == Wait::kAfterEachRead || i + 1 == chunks.size()) {
      take(parser.flush(), keys);
      if (parser.holdsIncompleteKey()) std::abort();
    }
  }
  return keys;
}

/// `bytes` cut into reads after `sizes` bytes in turn (repeating).
std::vector<std::string_view> chunked(std::string_view bytes, const std::vector<size_t>& sizes) {
  std::vector<std::string_view> chunks;
  size_t start = 0;
  for (size_t i = 0; start < bytes.size(); ++i) {
    const size_t end = std::min(start + sizes[i % sizes.size()], bytes.size());
    chunks.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return chunks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::vector<tui::KeyMsg> whole = parse({bytes});
  // Byte by byte, then in reads of 1 to 16 bytes.
  if (whole != parse(chunked(bytes, {1}))) std::abort();
  std::vector<size_t> sizes;
  for (unsigned seed = data[0], i = 0; i < 7; ++i, seed = seed * 37 + 11) sizes.push_back(1 + seed % 16);
  if (whole != parse(chunked(bytes, sizes))) std::abort();
  // Reads too slow for the wait: the keys may differ, but are well-formed.
  (void)parse(chunked(bytes, sizes), Wait::kAfterEachRead);

  // The same bytes pasted come back as one paste of that text.
  if (bytes.find(kPasteEnd) != std::string_view::npos) return 0;
  const std::string pasted = std::string(kPasteStart) + std::string(bytes) + std::string(kPasteEnd);
  for (const auto& keys : {parse({pasted}), parse(chunked(pasted, {1})), parse(chunked(pasted, sizes))}) {
    if (bytes.empty()) {
      if (!keys.empty()) std::abort();
      continue;
    }
    if (keys.size() != 1 || !keys[0].paste || keys[0].runes != replacingInvalid(bytes)) std::abort();
  }
  return 0;
}
