#include "tui/runtime/renderer.h"

#include "tui/style/width.h"

namespace tui {
namespace {

std::string cursorUp(size_t rows) { return rows == 0 ? "" : "\x1b[" + std::to_string(rows) + "A"; }

}  // namespace

std::vector<std::string> fitFrame(std::string_view frame, int width, int height) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = frame.find('\n', start);
    lines.emplace_back(frame.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (height > 0 && lines.size() > static_cast<size_t>(height)) {
    lines.erase(lines.begin(), lines.end() - height);
  }
  if (width > 0) {
    for (std::string& line : lines) line = truncateToWidth(line, width);
  }
  return lines;
}

std::string drawFrame(const std::vector<std::string>& previous, const std::vector<std::string>& next, int width,
                      bool previousOnScreen) {
  std::string out = "\r";
  if (previous.size() > next.size()) {
    // Erase the rows the shorter frame no longer covers, from the first of
    // them down, before climbing to the frame's first row.
    out += cursorUp(previous.size() - 1 - next.size());
    out += "\x1b[J";
    out += cursorUp(next.size());
  } else if (!previous.empty()) {
    out += cursorUp(previous.size() - 1);
  }
  for (size_t i = 0; i < next.size(); ++i) {
    if (i > 0) out += "\r\n";
    if (previousOnScreen && i < previous.size() && previous[i] == next[i]) continue;
    out += next[i];
    // A line as wide as the terminal leaves the cursor in its last column,
    // where erasing would take the line's last character.
    if (width <= 0 || stringWidth(next[i]) < width) out += "\x1b[K";
  }
  return out;
}

void Renderer::resize(int width, int height) {
  width_ = width;
  height_ = height;
  onScreen_ = false;
  rowsSinceResize_ = 0;
  for (const std::string& line : lines_) {
    const int cells = stringWidth(line);
    rowsSinceResize_ += width > 0 && cells > width ? static_cast<size_t>((cells + width - 1) / width) : 1;
  }
}

std::string Renderer::render(std::string_view frame) {
  if (drawn_ && onScreen_ && frame == lastFrame_) return "";
  std::vector<std::string> lines = fitFrame(frame, width_, height_);
  std::string out;
  if (!onScreen_ && !lines_.empty()) {
    // From the first row of what is left of the last frame, erase it all.
    // Appended in turn: GCC 12 warns (-Wrestrict, wrongly) of a string
    // literal joined with a temporary in one expression here.
    out = "\r";
    out += cursorUp(rowsSinceResize_ - 1);
    out += "\x1b[J";
    out += drawFrame({}, lines, width_, false);
  } else {
    out = drawFrame(lines_, lines, width_, onScreen_);
  }
  lines_ = std::move(lines);
  lastFrame_ = frame;
  drawn_ = true;
  onScreen_ = true;
  return out;
}

void Renderer::startOver() {
  drawn_ = false;
  onScreen_ = true;
  lastFrame_.clear();
  lines_.clear();
}

}  // namespace tui
