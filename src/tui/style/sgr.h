#pragma once

#include <string>
#include <string_view>

#include "tui/style/color.h"
#include "tui/style/color_depth.h"

namespace tui {

/// The code that ends every styled piece: all attributes and colours off.
inline constexpr std::string_view kSgrReset = "\x1b[0m";

/// Which side of a cell a colour paints.
enum class Layer { kForeground, kBackground };

/// The SGR parameters that select `c` at `depth` ("38;2;R;G;B", "48;5;n",
/// "91", ...); empty at no colour.
std::string colorParams(const Color& c, Layer layer, ColorDepth depth);

/// Adds one SGR parameter list to another, ';'-separated.
void appendParams(std::string& params, std::string_view more);

/// `text` between the SGR code of `params` and the reset; `text` unchanged
/// when there are no parameters or no text to paint.
std::string paint(std::string_view text, std::string_view params);

}  // namespace tui
