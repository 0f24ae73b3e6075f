#include "service/url.h"

#include <algorithm>
#include <cctype>

#include "support/ascii.h"
#include "support/utf8.h"

namespace drovix {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

/// The value of digit `c` in `base` (10 or 16, either case), or -1.
int digitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = support::asciiLower(c);
  return base == 16 && lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

/// The value of the `digits` hexadecimal digits at `pos` (either case), or -1.
long hexAt(std::string_view text, size_t pos, size_t digits) {
  if (pos + digits > text.size()) return -1;
  long value = 0;
  for (size_t i = pos; i < pos + digits; ++i) {
    const int digit = digitValue(text[i], 16);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

/// How JSON writes `c` as a two-character escape, or 0 when it has none.
char jsonShortEscape(char32_t c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return 0;
  }
}

/// Where a JSON escape of code point `c` at `pos` ends (\uXXXX, a surrogate
/// pair for one past U+FFFF, or a short escape), or npos.
size_t jsonEscapeEnd(std::string_view text, size_t pos, char32_t c) {
  if (pos + 1 >= text.size() || text[pos] != '\\') return std::string_view::npos;
  if (text[pos + 1] != 'u') {
    const char shortForm = jsonShortEscape(c);
    return shortForm != 0 && text[pos + 1] == shortForm ? pos + 2 : std::string_view::npos;
  }
  if (c <= 0xffff) return hexAt(text, pos + 2, 4) == static_cast<long>(c) ? pos + 6 : std::string_view::npos;
  const long high = 0xd800 + ((c - 0x10000) >> 10), low = 0xdc00 + ((c - 0x10000) & 0x3ff);
  const bool pair =
      hexAt(text, pos + 2, 4) == high && text.substr(pos + 6, 2) == "\\u" && hexAt(text, pos + 8, 4) == low;
  return pair ? pos + 12 : std::string_view::npos;
}

/// Where an HTML character reference to code point `c` at `pos` ends, or
/// npos: decimal ("&#97;") or hexadecimal ("&#x61;", either case), with any
/// leading zeros and with or without the closing ";", as browsers read
/// them; or the name HTML gives the characters it escapes ("&amp;").
size_t htmlReferenceEnd(std::string_view text, size_t pos, char32_t c) {
  if (pos >= text.size() || text[pos] != '&') return std::string_view::npos;
  struct Named {
    char32_t c;
    std::string_view spelling;
  };
  static constexpr Named kNamed[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"}};
  for (const Named& named : kNamed) {
    if (named.c == c && text.substr(pos).starts_with(named.spelling)) return pos + named.spelling.size();
  }
  size_t i = pos + 1;
  if (i >= text.size() || text[i++] != '#') return std::string_view::npos;
  const int base = i < text.size() && support::asciiLower(text[i]) == 'x' ? 16 : 10;
  if (base == 16) ++i;
  const size_t digitsStart = i;
  char32_t value = 0;
  for (int digit; i < text.size() && (digit = digitValue(text[i], base)) >= 0; ++i) {
    value = std::min<char32_t>(value * base + digit, 0x110000);  // past the last code point stays past it
  }
  if (i == digitsStart || value != c) return std::string_view::npos;
  return i < text.size() && text[i] == ';' ? i + 1 : i;
}

/// Where one byte of a secret, as it is or percent-encoded, ends at `pos`, or npos.
size_t byteEnd(std::string_view text, size_t pos, unsigned char byte) {
  if (pos < text.size() && static_cast<unsigned char>(text[pos]) == byte) return pos + 1;
  if (pos < text.size() && text[pos] == '%' && hexAt(text, pos + 1, 2) == byte) return pos + 3;
  if (pos < text.size() && text[pos] == '+' && byte == ' ') return pos + 1;  // a form's space
  return std::string_view::npos;
}

/// Where `secret` ends when it is spelt at `pos` in any of the ways servers
/// echo text: as it is, each character JSON-escaped or as an HTML character
/// reference, each byte percent-encoded (either hex case), or a mix of
/// these; npos when not.
size_t secretEnd(std::string_view text, size_t pos, std::string_view secret) {
  for (size_t s = 0; s < secret.size();) {
    const support::utf8::Char c = support::utf8::decodeStrict(secret, s);
    const size_t length = c.length == 0 ? 1 : c.length;
    size_t end = std::string_view::npos;
    if (c.length != 0) {
      end = jsonEscapeEnd(text, pos, c.codePoint);
      if (end == std::string_view::npos) end = htmlReferenceEnd(text, pos, c.codePoint);
    }
    if (end != std::string_view::npos) {
      pos = end;
    } else {
      for (size_t b = s; b < s + length && pos != std::string_view::npos; ++b) {
        pos = byteEnd(text, pos, static_cast<unsigned char>(secret[b]));
      }
      if (pos == std::string_view::npos) return pos;
    }
    s += length;
  }
  return pos;
}

}  // namespace

Status checkUrl(const std::string& url, std::string_view secret) {
  const auto parseError = [&](const std::string& why) {
    return Error("parse \"" + hideSecret(redactUrl(url), secret) + "\": " + why);
  };
  if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return parseError("invalid control character in URL");
  }
  const size_t queryStart = std::min(url.size(), url.find_first_of("?#"));
  for (size_t i = 0; i < queryStart; ++i) {
    if (url[i] == '%' && (i + 2 >= url.size() || !isHex(url[i + 1]) || !isHex(url[i + 2]))) {
      return parseError("invalid URL escape \"" + url.substr(i, 3) + "\"");
    }
  }
  return {};
}

std::string schemeOf(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  for (size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return "";
  }
  return support::asciiLowercase(url.substr(0, colon));
}

std::string redactUrl(const std::string& url) {
  std::string out = url.substr(0, url.find_first_of("?#"));
  const size_t authority = out.find("://");
  if (authority != std::string::npos) {
    const size_t start = authority + 3;
    const size_t end = out.find('/', start);
    const size_t at = out.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at >= start) out.erase(start, at + 1 - start);
  }
  return out;
}

std::string hideSecret(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  constexpr std::string_view kMark = "[redacted]";
  for (size_t at = 0; at < text.size();) {
    const size_t end = secretEnd(text, at, secret);
    if (end == std::string::npos) {
      ++at;
      continue;
    }
    text.replace(at, end - at, kMark);
    at += kMark.size();
  }
  return text;
}

}  // namespace drovix
