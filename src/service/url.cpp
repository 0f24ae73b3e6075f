#include "service/url.h"

#include <algorithm>
#include <cctype>

#include "service/secret_redaction.h"
#include "support/ascii.h"

namespace drovix {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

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

}  // namespace drovix
