#pragma once

#include <cstdint>

#include "tui/style/color.h"

namespace tui {

/// The entry of the palette's 6x6x6 cube nearest to `c`, channel by channel.
uint8_t toPalette256(Rgb c);

/// `c` as a palette entry: 24-bit colours go to the cube, entries stay.
uint8_t toPalette256(const Color& c);

/// The basic colour (0 to 15) that looks nearest to `c`'s palette entry, by
/// HSLuv distance; the first of equally near ones wins.
uint8_t toAnsi16(const Color& c);

}  // namespace tui
