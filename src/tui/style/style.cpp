/*
 * Renders text as a block with colours, padding and margins. The setters only store values and
 * return the same object, so calls chain and a later call replaces an earlier one. render() works
 * from the inside out: it splits the text, paints and pads each line, fills the lines to one
 * width, and adds the margins last. Widths are measured in terminal cells without escape
 * sequences, so lines that are already painted can still be measured.
 */
#include "tui/style/style.h"

#include <algorithm>
#include <vector>

#include "tui/style/sgr.h"
#include "tui/style/width.h"

namespace tui {
namespace {

std::string spaces(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

/// Tabs become four spaces and CRLF line ends plain line feeds, then the text
/// is split at line feeds.
std::vector<std::string> splitLines(std::string_view text) {
  // Starting with one line means empty text still gives a line, and a final line feed gives an
  // empty last one.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only a CR directly before a line feed is dropped; any other stays in the text.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n') {
      lines.emplace_back();
    } else if (c == '\t') {
      lines.back() += "    ";
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

int widest(const std::vector<std::string>& lines) {
  int width = 0;
  for (const auto& line : lines) width = std::max(width, stringWidth(line));
  return width;
}

}  // namespace

Style& Style::bold(bool on) {
  bold_ = on;
  return *this;
}
Style& Style::underline(bool on) {
  underline_ = on;
  return *this;
}

Style& Style::foreground(Color c) {
  foreground_ = c;
  return *this;
}
Style& Style::background(Color c) {
  background_ = c;
  return *this;
}
Style& Style::padding(Sides sides) {
  padding_ = sides;
  return *this;
}
Style& Style::padding(int vertical, int horizontal) { return padding(Sides::of(vertical, horizontal)); }
Style& Style::margin(Sides sides) {
  margin_ = sides;
  return *this;
}
Style& Style::margin(int vertical, int horizontal) { return margin(Sides::of(vertical, horizontal)); }

std::string Style::params(ColorDepth depth) const {
  // colorParams() is empty at this depth anyway, but bold and underline would still be written
  // without this return.
  if (depth == ColorDepth::kNone) return "";
  std::string out;
  if (bold_) appendParams(out, "1");
  if (underline_) appendParams(out, "4");
  if (foreground_) appendParams(out, colorParams(*foreground_, Layer::kForeground, depth));
  if (background_) appendParams(out, colorParams(*background_, Layer::kBackground, depth));
  return out;
}

std::string Style::render(std::string_view text, ColorDepth depth) const {
  const std::string textParams = params(depth);
  // Padding and filling spaces carry the background colour and nothing else.
  const std::string spaceParams = background_ ? colorParams(*background_, Layer::kBackground, depth) : "";

  std::vector<std::string> lines = splitLines(text);
  for (auto& line : lines) {
    // Each line gets its own code and reset, so no colour runs across a line feed; an empty line
    // gets no codes.
    line = paint(line, textParams);
    if (padding_.left > 0) line.insert(0, paint(spaces(padding_.left), spaceParams));
    if (padding_.right > 0) line += paint(spaces(padding_.right), spaceParams);
  }
  // Padding lines go in empty; the fill below widens them and gives them the background.
  lines.insert(lines.begin(), static_cast<size_t>(std::max(padding_.top, 0)), std::string());
  lines.insert(lines.end(), static_cast<size_t>(std::max(padding_.bottom, 0)), std::string());

  // A single line is already as wide as the block.
  if (lines.size() > 1) {
    const int width = widest(lines);
    for (auto& line : lines) {
      // With lines of 25 and 15 cells, the second gets 10 more spaces after its right padding.
      const int missing = width - stringWidth(line);
      if (missing > 0) line += paint(spaces(missing), spaceParams);
    }
  }

  // Margins follow the fill and are never painted, so the background ends at the padding.
  for (auto& line : lines) line = spaces(margin_.left) + line + spaces(margin_.right);
  // Measured after the side margins are on, so the lines above and below cover them too.
  const std::string marginLine = spaces(widest(lines));
  lines.insert(lines.begin(), static_cast<size_t>(std::max(margin_.top, 0)), marginLine);
  lines.insert(lines.end(), static_cast<size_t>(std::max(margin_.bottom, 0)), marginLine);

  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string Style::render(std::string_view text) const { return render(text, stylesColorDepth()); }

}  // namespace tui
