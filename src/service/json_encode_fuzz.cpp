// Any text encodes to JSON that parses back to it (invalid UTF-8 aside, which
// becomes U+FFFD), and the escaped characters never appear raw.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

#include "service/json_encode.h"

namespace {

bool isValidUtf8(const std::string& s) {
  // The same text re-encoded without replacements means nothing was replaced.
  try {
    (void)nlohmann::json(s).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string key = text.substr(0, text.size() / 3);
  const std::string encoded = drovix::encodeJson({{key, text}, {"n", static_cast<std::int64_t>(size)}});

  for (char c : encoded) {
    if (c == '<' || c == '>' || c == '&' || static_cast<unsigned char>(c) < 0x20) std::abort();
  }
  const auto decoded = nlohmann::json::parse(encoded);  // throws, and so fails, on invalid JSON
  if (decoded.size() != (key == "n" ? 1u : 2u)) std::abort();
  // The key is a prefix of the text and may cut a character in two.
  if (isValidUtf8(text) && isValidUtf8(key) && key != "n" && decoded.at(key) != text) std::abort();
  return 0;
}
