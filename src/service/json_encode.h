#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace drovix {

/// A JSON request body: text keys to text or integer values. The map keeps
/// its keys in ascending byte order, which is the order they are written in.
using JsonObject = std::map<std::string, std::variant<std::string, std::int64_t>>;

/// Compact JSON with no blanks, "<", ">", "&", U+2028 and U+2029 escaped, and
/// each byte that is not valid UTF-8 written as \ufffd. Cannot fail.
std::string encodeJson(const JsonObject& object);

/// One JSON string literal, quotes included, with the escaping above.
std::string encodeJsonString(std::string_view text);

}  // namespace drovix
