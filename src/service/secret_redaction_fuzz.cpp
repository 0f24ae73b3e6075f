// Whatever a server sends, the redaction leaves no copy of the key as written
// and changes nothing else: its output is the text with some stretches, each
// of one byte or more, replaced by "[redacted]", the rest byte for byte and
// in order. A copy of the key that a cut leaves without its last character
// is hidden too.
//
// Input: the key's length (one byte, 1 to 32), the key, then the text, in
// which each byte 0x01 stands for the key as written.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/secret_redaction.h"
#include "support/utf8.h"

namespace {

constexpr std::string_view kMark = "[redacted]";
constexpr char kKeyHere = '\x01';

/// Bytes [begin, end) of the text.
struct Range {
  size_t begin, end;
};

/// Where the pieces of `out` between its marks stand in `text`, when `out` is
/// `text` with stretches of one byte or more, not touching, each replaced by
/// kMark; none otherwise. The pieces are placed leftmost first, which finds
/// a way whenever there is one.
std::optional<std::vector<Range>> keptRanges(std::string_view text, std::string_view out) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    const size_t mark = out.find(kMark, start);
    pieces.push_back(out.substr(start, mark == std::string_view::npos ? std::string_view::npos : mark - start));
    if (mark == std::string_view::npos) break;
    start = mark + kMark.size();
  }
  if (pieces.size() == 1) return out == text ? std::optional(std::vector<Range>{{0, text.size()}}) : std::nullopt;
  if (!text.starts_with(pieces.front()) || !text.ends_with(pieces.back())) return std::nullopt;
  std::vector<Range> kept{{0, pieces.front().size()}};
  const size_t lastAt = text.size() - pieces.back().size();
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    const size_t found = text.find(pieces[i], kept.back().end + 1);
    if (found == std::string_view::npos) return std::nullopt;
    kept.push_back({found, found + pieces[i].size()});
  }
  if (kept.back().end >= lastAt) return std::nullopt;
  kept.push_back({lastAt, text.size()});
  return kept;
}

/// Where characters of `text` begin as the redaction reads it (a byte that
/// is not UTF-8 is one of its own), and its end.
std::vector<bool> characterStarts(std::string_view text) {
  std::vector<bool> starts(text.size() + 1, false);
  for (size_t pos = 0; pos < text.size();) {
    starts[pos] = true;
    const size_t n = support::utf8::decodeStrict(text, pos).length;
    pos += n == 0 ? 1 : n;
  }
  starts[text.size()] = true;
  return starts;
}

/// Whether a copy of `key` that stands in `text` as whole characters is
/// still in `out`, whose pieces stand at `kept`.
bool keyLeft(std::string_view text, const std::vector<Range>& kept, std::string_view key) {
  const std::vector<bool> starts = characterStarts(text);
  size_t piece = 0;
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    if (!starts[at] || !starts[at + key.size()]) continue;
    while (piece < kept.size() && kept[piece].end < at + key.size()) ++piece;
    if (piece < kept.size() && kept[piece].begin <= at) return true;
  }
  return false;
}

bool isPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t keyLength = std::min<size_t>(1 + data[0] % 32, size - 1);
  const std::string key(reinterpret_cast<const char*>(data) + 1, keyLength);
  std::string text;
  for (size_t i = 1 + keyLength; i < size; ++i) {
    if (data[i] == kKeyHere) {
      text += key;
    } else {
      text += static_cast<char>(data[i]);
    }
  }

  const std::string out = drovix::hideSecret(text, key);
  const auto kept = keptRanges(text, out);
  if (!kept) std::abort();
  // A key the redaction finds in itself (one that is not only line breaks
  // and invisible characters at its ends) is found wherever it stands whole.
  if (keyLeft(text, *kept, key) && drovix::hideSecret(key, key) == kMark) std::abort();

  // Cut before its last character, the text shows none of that copy either:
  // four characters or more of a key whose characters each read as one.
  const size_t last = text.rfind(key);
  if (last == std::string::npos || key.size() < 5 || !isPrintableAscii(key)) return 0;
  const std::string cut = text.substr(0, last + key.size() - 1);
  const std::string hidden = drovix::hideSecret(cut, key);
  if (!keptRanges(cut, hidden) || !hidden.ends_with(kMark)) std::abort();
  return 0;
}
