#include "service/url.h"

#include <algorithm>
#include <cctype>

#include "service/secret_redaction.h"
#include "support/ascii.h"
#include "support/hex_escape.h"

namespace drovix {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

/// Whether `b` must not stand raw in an address pasted into a script.
bool needsEncodingToPaste(unsigned char b) {
  return b <= 0x20 || b >= 0x7f ||
         std::string_view("\"'`$\\<>^{|}").find(static_cast<char>(b)) != std::string_view::npos;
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

std::optional<std::string> urlSafeToPaste(std::string_view url) {
  const std::string scheme = schemeOf(std::string(url));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const std::string_view rest = url.substr(scheme.size() + 1);
  if (!rest.starts_with("//") || rest.size() == 2 || std::string_view("/?#").find(rest[2]) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(url.size());
  bool inFragment = false;
  for (size_t i = 0; i < url.size(); ++i) {
    const auto b = static_cast<unsigned char>(url[i]);
    const bool startsEscape = b == '%' && i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2]);
    const bool secondHash = b == '#' && inFragment;
    inFragment = inFragment || b == '#';
    if (needsEncodingToPaste(b) || (b == '%' && !startsEscape) || secondHash) {
      out += {'%', support::hexDigit(b >> 4, support::HexCase::kUpper), support::hexDigit(b, support::HexCase::kUpper)};
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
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

}  // namespace drovix
