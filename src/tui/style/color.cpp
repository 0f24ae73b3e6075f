#include "tui/style/color.h"

#include <array>

namespace tui {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A table laid out by hand, in columns.
// clang-format off
constexpr std::array<Rgb, 16> kBasic = {{
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xc0, 0xc0, 0xc0},
    {0x80, 0x80, 0x80}, {0xff, 0x00, 0x00}, {0x00, 0xff, 0x00}, {0xff, 0xff, 0x00},
    {0x00, 0x00, 0xff}, {0xff, 0x00, 0xff}, {0x00, 0xff, 0xff}, {0xff, 0xff, 0xff},
}};
// clang-format on

constexpr std::array<uint8_t, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

}  // namespace

std::optional<Color> Color::parse(std::string_view text) {
  if (text.size() == 7 && text[0] == '#') {
    std::array<uint8_t, 3> channels{};
    for (size_t i = 0; i < 3; ++i) {
      const int hi = hexDigit(text[1 + 2 * i]);
      const int lo = hexDigit(text[2 + 2 * i]);
      if (hi < 0 || lo < 0) return std::nullopt;
      channels[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return Color::rgb({channels[0], channels[1], channels[2]});
  }
  if (text.empty() || text.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > 255) return std::nullopt;
  return Color::palette(static_cast<uint8_t>(n));
}

Rgb paletteRgb(uint8_t index) {
  if (index < 16) return kBasic[index];
  if (index >= 232) {
    const auto level = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {level, level, level};
  }
  const int cube = index - 16;
  return {kCubeLevels[cube / 36], kCubeLevels[(cube / 6) % 6], kCubeLevels[cube % 6]};
}

}  // namespace tui
