#pragma once

#include <cstring>
#include <string>

#include "support/ascii.h"

namespace support {

/// The system's text for an errno value, as a lower-case phrase like our other
/// error texts: "No such file or directory" becomes "no such file or directory".
inline std::string errnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = asciiLower(text[0]);
  return text;
}

}  // namespace support
