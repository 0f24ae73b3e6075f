// Any text in any style renders to a block of equally wide lines that keeps the
// text's characters, and any text cut to a width fits it.
//
// Input: a flags byte (attributes, colours, colour depth, and whether the text
// is taken raw), three colour bytes, four bytes of padding and margins (a
// nibble each), the width to cut to, then the text. Unless the text is taken
// raw, each escape byte in it stands for a complete SGR sequence whose
// parameter is the next byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/utf8.h"
#include "tui/style/color.h"
#include "tui/style/color_depth.h"
#include "tui/style/style.h"
#include "tui/style/width.h"

namespace {

constexpr size_t kHeader = 9;

/// A nibble as a side's size: -2 to 5, so that negative sizes are tried too.
int side(uint8_t nibble) { return nibble % 8 - 2; }

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

/// `text` without its escape sequences, or only them.
std::string strip(std::string_view text, bool keepEscapes = false) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    if (const size_t n = tui::escapeSequenceLength(text, pos)) {
      if (keepEscapes) out.append(text.substr(pos, n));
      pos += n;
    } else {
      if (!keepEscapes) out += text[pos];
      ++pos;
    }
  }
  return out;
}

bool allSpaces(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

/// The text's lines as a block shows them: tabs as four spaces, CRLF as LF.
std::vector<std::string> blockLines(std::string_view text) {
  std::string expanded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') {
      expanded += "    ";
    } else if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      expanded += text[i];
    }
  }
  std::vector<std::string> lines;
  for (auto line : split(expanded)) lines.emplace_back(line);
  return lines;
}

/// `wellFormed`: every escape byte of `text` starts a complete escape sequence.
void checkTruncation(std::string_view text, int width, bool wellFormed) {
  const std::string cut = tui::truncateToWidth(text, width);
  if (tui::stringWidth(cut) > width) std::abort();
  if (!wellFormed) return;
  // Every escape sequence stays, and the characters are a prefix of the text's.
  const std::string escapes = strip(text, true);
  const std::string chars = strip(text);
  const std::string kept = strip(cut);
  if (strip(cut, true) != escapes || chars.compare(0, kept.size(), kept) != 0) std::abort();
  // Without escape sequences the cut is at the first character that does not fit.
  if (escapes.empty() && kept.size() < chars.size()) {
    size_t next = kept.size();
    if (tui::stringWidth(kept) + tui::charWidth(support::utf8::decodeReplacingInvalid(chars, next)) <= width)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const uint8_t flags = data[0];
  const bool raw = flags & 0x80;
  const auto depth = static_cast<tui::ColorDepth>((flags >> 5) & 3);
  const tui::Sides padding{side(data[4]), side(data[4] >> 4), side(data[5]), side(data[5] >> 4)};
  const tui::Sides margin{side(data[6]), side(data[6] >> 4), side(data[7]), side(data[7] >> 4)};
  const int cutWidth = data[8] % 64;

  std::string text;
  for (size_t i = kHeader; i < size; ++i) {
    if (data[i] == 0x1b && !raw) {
      text += "\x1b[" + std::to_string(i + 1 < size ? data[++i] : 0) + "m";
    } else {
      text += static_cast<char>(data[i]);
    }
  }

  tui::Style style;
  style.bold(flags & 1).underline(flags & 2).padding(padding).margin(margin);
  if (flags & 8) style.foreground(tui::Color::palette(data[1]));
  if (flags & 16) style.background(tui::Color::rgb({data[2], data[3], data[1]}));
  const std::string block = style.render(text, depth);
  const std::vector<std::string_view> lines = split(block);

  const std::vector<std::string> textLines = blockLines(text);
  const size_t above = static_cast<size_t>(std::max(margin.top, 0) + std::max(padding.top, 0));
  const size_t below = static_cast<size_t>(std::max(margin.bottom, 0) + std::max(padding.bottom, 0));
  if (lines.size() != above + textLines.size() + below) std::abort();
  for (auto line : lines) checkTruncation(line, cutWidth, !raw);
  checkTruncation(text, cutWidth, !raw);
  if (raw) return 0;

  // Every line as wide as the widest text line with the sides around it.
  int width = 0;
  for (const auto& line : textLines) width = std::max(width, tui::stringWidth(line));
  width +=
      std::max(padding.left, 0) + std::max(padding.right, 0) + std::max(margin.left, 0) + std::max(margin.right, 0);
  for (auto line : lines) {
    if (tui::stringWidth(line) != width) std::abort();
  }
  // Apart from escape sequences: spaces, and each text line after the left
  // margin and padding.
  const std::string left(static_cast<size_t>(std::max(margin.left, 0) + std::max(padding.left, 0)), ' ');
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string shown = strip(lines[i]);
    if (i < above || i >= above + textLines.size()) {
      if (!allSpaces(shown)) std::abort();
      continue;
    }
    const std::string expected = left + strip(textLines[i - above]);
    if (shown.rfind(expected, 0) != 0 || !allSpaces(std::string_view(shown).substr(expected.size()))) std::abort();
  }
  return 0;
}
