#pragma once

#include <algorithm>
#include <string>
#include <string_view>

/// ASCII case, whatever the process's locale: protocol words, header names,
/// URL schemes and environment values are ASCII, and a locale's case
/// mapping of other bytes must not touch them.
namespace support {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string asciiLowercase(std::string_view text) {
  std::string out(text);
  // The iterator forms: the libc++ of older Xcode releases lacks the ranges algorithms.
  std::transform(out.begin(), out.end(), out.begin(), asciiLower);
  return out;
}

inline bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace support
