// Whatever a server sends, its text made harmless is valid UTF-8 that holds
// no control character (but tab, and line feeds where they are kept), no
// bidirectional control, line or paragraph separator or byte order mark, no
// "##" that a name and "[" follow, and no "::" at the start of a line, after
// blanks; and text with none of what is escaped comes out as it went in.
//
// Input: the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/harmless.h"
#include "support/utf8.h"

namespace {

using drovix::LineFeeds;

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

/// What a terminal obeys, reorders by, breaks a line at or shows as nothing.
bool isForbidden(char32_t c, LineFeeds lineFeeds) {
  if (c == '\t' || (c == '\n' && lineFeeds == LineFeeds::kKeep)) return false;
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
         (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

/// What a runner skips before a command at the start of a line.
bool isBlank(char32_t c) {
  return c == ' ' || c == '\t' || c == 0xa0 || c == 0x1680 || c == 0x180e || (c >= 0x2000 && c <= 0x200a) ||
         c == 0x202f || c == 0x205f || c == 0x3000;
}

void check(std::string_view out, LineFeeds lineFeeds) {
  if (!support::utf8::isValid(out)) std::abort();
  bool lineStart = true;
  for (size_t pos = 0; pos < out.size();) {
    if (out[pos] == '#' && out.substr(pos).starts_with("##")) {
      size_t at = pos + 2;
      while (at < out.size() && isNameCharacter(out[at])) ++at;
      if (at < out.size() && out[at] == '[') std::abort();
    }
    if (lineStart && out.substr(pos).starts_with("::")) std::abort();
    const char32_t c = support::utf8::decodeReplacingInvalid(out, pos);
    if (isForbidden(c, lineFeeds)) std::abort();
    lineStart = c == '\n' || (lineStart && isBlank(c));
  }
}

/// `text` without what harmless() escapes or could start a runner's command:
/// control characters and the like, what is not UTF-8, "#" and ":".
std::string onlyPlain(std::string_view text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = pos;
    const char32_t c = support::utf8::decodeReplacingInvalid(text, pos);
    if (c == support::utf8::kReplacementCharacter || isForbidden(c, LineFeeds::kEscape) || c == '#' || c == ':') {
      continue;
    }
    out.append(text.substr(at, pos - at));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const LineFeeds lineFeeds : {LineFeeds::kEscape, LineFeeds::kKeep})
    check(drovix::harmless(text, lineFeeds), lineFeeds);
  const std::string plain = onlyPlain(text);
  if (drovix::harmless(plain) != plain) std::abort();
  return 0;
}
