#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace tui {

/// A 24-bit colour, one byte per channel.
struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// A colour as the user gives it: 24-bit, or an entry of the 256-colour palette.
class Color {
 public:
  static Color rgb(Rgb value) { return Color(value); }
  static Color palette(uint8_t index) { return Color(index); }

  /// "#RRGGBB" (hexadecimal, either case) or a palette number "0" to "255";
  /// nothing for any other text.
  static std::optional<Color> parse(std::string_view text);

  bool isPalette() const { return std::holds_alternative<uint8_t>(value_); }
  /// The 24-bit value; only for a colour that is not a palette entry.
  Rgb rgbValue() const { return std::get<Rgb>(value_); }
  /// The palette number; only for a palette entry.
  uint8_t paletteIndex() const { return std::get<uint8_t>(value_); }

  friend bool operator==(const Color&, const Color&) = default;

 private:
  explicit Color(std::variant<Rgb, uint8_t> value) : value_(value) {}
  std::variant<Rgb, uint8_t> value_;
};

/// The 24-bit colour that xterm gives palette entry `index`: the 16 basic
/// colours, the 6x6x6 cube (levels 0, 95, 135, 175, 215, 255) and the grey ramp.
Rgb paletteRgb(uint8_t index);

}  // namespace tui
