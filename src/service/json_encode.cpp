#include "service/json_encode.h"

#include "support/hex_escape.h"
#include "support/utf8.h"

namespace drovix {

namespace {

void appendUnicodeEscape(std::string& out, unsigned code) { support::appendHexEscape(out, "\\u", code, 4); }

}  // namespace

std::string encodeJsonString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<':
        case '>':
        case '&': appendUnicodeEscape(out, c); break;
        default:
          if (c < 0x20) appendUnicodeEscape(out, c);
          else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const support::utf8::Char character = support::utf8::decodeStrict(s, i);
    if (character.length == 0) {
      out += "\\ufffd";
      ++i;
    } else if (character.codePoint == 0x2028 || character.codePoint == 0x2029) {
      // U+2028 and U+2029 end lines in some JavaScript parsers.
      appendUnicodeEscape(out, character.codePoint);
      i += character.length;
    } else {
      out.append(s.substr(i, character.length));
      i += character.length;
    }
  }
  out += '"';
  return out;
}

std::string encodeJson(const JsonObject& object) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : object) {
    if (!first) out += ',';
    first = false;
    out += encodeJsonString(key);
    out += ':';
    if (const auto* text = std::get_if<std::string>(&value)) out += encodeJsonString(*text);
    else out += std::to_string(std::get<std::int64_t>(value));
  }
  out += '}';
  return out;
}

}  // namespace drovix
