#pragma once

#include <string>
#include <string_view>

namespace drovix {

/// Returns `text` with every control character except line feed and tab
/// replaced by a visible escape ("\x1b", "\r", "\u009b"), so that text from a
/// server can be shown on a terminal without acting on it. All other bytes,
/// invalid UTF-8 included, are kept as they came.
std::string harmless(std::string_view text);

}  // namespace drovix
