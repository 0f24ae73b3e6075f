#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tui/style/color.h"
#include "tui/style/color_depth.h"

namespace tui {

/// Sizes around a block, in lines (top, bottom) and cells (right, left).
struct Sides {
  int top = 0;
  int right = 0;
  int bottom = 0;
  int left = 0;

  /// `vertical` above and below, `horizontal` right and left.
  static Sides of(int vertical, int horizontal) { return {vertical, horizontal, vertical, horizontal}; }
};

/// How a block of text looks: attributes, colours, padding inside the colour
/// and margins outside it. A plain value, cheap to copy and safe to share;
/// set it up by chaining: Style().bold().foreground(c).padding(1, 2).
class Style {
 public:
  Style& bold(bool on = true);
  Style& underline(bool on = true);
  Style& foreground(Color c);
  Style& background(Color c);
  Style& padding(Sides sides);
  /// `vertical` lines above and below, `horizontal` cells right and left.
  Style& padding(int vertical, int horizontal);
  Style& margin(Sides sides);
  Style& margin(int vertical, int horizontal);

  /// `text` as a styled block at `depth`: lines joined by line feeds, padded
  /// to a rectangle when it has more than one line.
  std::string render(std::string_view text, ColorDepth depth) const;

  /// render() at the depth this process decided for its styles.
  std::string render(std::string_view text) const;

  /// The SGR parameters of the attributes and colours at `depth`: attributes
  /// first, then foreground, then background; empty at no colour.
  std::string params(ColorDepth depth) const;

 private:
  bool bold_ = false;
  bool underline_ = false;
  std::optional<Color> foreground_;
  std::optional<Color> background_;
  Sides padding_;
  Sides margin_;
};

}  // namespace tui
