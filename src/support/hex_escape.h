#pragma once

#include <string>
#include <string_view>

namespace support {

/// Appends `prefix` and `value` as `digits` lowercase hexadecimal digits:
/// ("\\x", 0x1b, 2) gives "\x1b", ("\\u", 0x202e, 4) gives "\u202e".
void appendHexEscape(std::string& out, std::string_view prefix, unsigned value, int digits);

}  // namespace support
