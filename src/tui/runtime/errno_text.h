#pragma once

#include <cctype>
#include <cstring>
#include <string>

namespace tui {

/// The system's text for an errno value, as a lower-case phrase like our other
/// error texts ("no such device or address").
inline std::string errnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace tui
