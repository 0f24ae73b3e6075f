#include "base/harmless.h"

#include "support/hex_escape.h"
#include "support/utf8.h"

namespace drovix {

namespace {

using support::appendHexEscape;

/// C1 controls (U+009B acts as CSI); every bidirectional control (the
/// marks, embeddings, overrides and isolates), which make text read in
/// another order than it is; the line and paragraph separators, which some
/// viewers break a line at; and the byte order mark, which shows as nothing.
bool isHiddenControl(char32_t c) {
  return (c >= 0x80 && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x2028 && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

/// What a runner skips before a command at the start of a line, of what this
/// function leaves as it is: tab and the space separators.
bool isBlank(char32_t c) {
  return c == ' ' || c == '\t' || c == 0xa0 || c == 0x1680 || c == 0x180e || (c >= 0x2000 && c <= 0x200a) ||
         c == 0x202f || c == 0x205f || c == 0x3000;
}

/// What a CI system names its commands with, between "##" and "[" ("vso",
/// "teamcity", "octopus"; nothing at all for GitHub's older form).
bool isCommandNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

/// Whether a runner's command of the form "##<name>[" starts at `pos`:
/// "##[", "##vso[", "##teamcity[", "##octopus[" and their like, which
/// runners obey anywhere in a line.
bool opensNamedCommand(std::string_view text, size_t pos) {
  if (!text.substr(pos).starts_with("##")) return false;
  size_t at = pos + 2;
  while (at < text.size() && isCommandNameCharacter(text[at])) ++at;
  return at < text.size() && text[at] == '[';
}

}  // namespace

std::string harmless(std::string_view text, LineFeeds lineFeeds) {
  std::string out;
  out.reserve(text.size());
  bool lineStart = true;  // nothing but blanks since a line began
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      out += lineFeeds == LineFeeds::kKeep ? "\n" : "\\n";
      ++i;
      lineStart = true;
      continue;
    }
    const bool wasLineStart = lineStart;
    lineStart = false;
    if (b == '#' && opensNamedCommand(text, i)) {
      out += "#\\x23";
      i += 2;
    } else if (b == ':' && wasLineStart && text.substr(i).starts_with("::")) {
      out += ":\\x3a";
      i += 2;
    } else if ((b < 0x20 && b != '\t') || b == 0x7f) {
      appendHexEscape(out, "\\x", b, 2);
      ++i;
    } else if (const support::utf8::Char c = support::utf8::decodeStrict(text, i); c.length == 0) {
      appendHexEscape(out, "\\x", b, 2);
      ++i;
    } else if (isHiddenControl(c.codePoint)) {
      appendHexEscape(out, "\\u", c.codePoint, 4);
      i += c.length;
    } else {
      out.append(text.substr(i, c.length));
      i += c.length;
      lineStart = wasLineStart && isBlank(c.codePoint);
    }
  }
  return out;
}

}  // namespace drovix
