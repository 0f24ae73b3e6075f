/*
 * Builds SGR parameter lists and wraps text in them. Parameters stay bare, without escape or final
 * 'm', until paint() adds both, so several can be joined first.
 */
#include "tui/style/sgr.h"

#include "tui/style/color_reduce.h"

namespace tui {

std::string colorParams(const Color& c, Layer layer, ColorDepth depth) {
  const bool fg = layer == Layer::kForeground;
  switch (depth) {
    case ColorDepth::kNone: return "";
    case ColorDepth::kAnsi16: {
      const int k = toAnsi16(c);
      // Indexes 0 to 7 map to 30-37 or 40-47, and 8 to 15 to 90-97 or 100-107: 9 gives 91 as
      // foreground.
      return std::to_string(k < 8 ? (fg ? 30 : 40) + k : (fg ? 90 : 100) + (k - 8));
    }
    case ColorDepth::kAnsi256: return (fg ? "38;5;" : "48;5;") + std::to_string(toPalette256(c));
    case ColorDepth::kTrueColor:
      if (c.isPalette()) return (fg ? "38;5;" : "48;5;") + std::to_string(c.paletteIndex());
      const Rgb v = c.rgbValue();
      return (fg ? "38;2;" : "48;2;") + std::to_string(v.r) + ";" + std::to_string(v.g) + ";" + std::to_string(v.b);
  }
  return "";
}

void appendParams(std::string& params, std::string_view more) {
  // A stray ';' would leave an empty parameter, which terminals read as 0, a reset.
  if (more.empty()) return;
  if (!params.empty()) params += ';';
  params += more;
}

std::string paint(std::string_view text, std::string_view params) {
  if (params.empty() || text.empty()) return std::string(text);
  std::string out = "\x1b[";
  out += params;
  out += 'm';
  out += text;
  out += kSgrReset;
  return out;
}

}  // namespace tui
