#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace drovix {

/// The compiled-in configuration of the program.
struct Config {
  std::string baseUrl;  ///< service API base URL, no trailing slash
};

/// The process-wide configuration, set once at start and only read afterwards.
const Config& config();
void setConfig(Config value);

/// Decodes a configuration document; keys that match no field are skipped.
Result<Config> decodeConfig(std::string_view document);

/// Decodes the embedded document. A document that cannot be decoded ends the
/// process through the logger's fatal call with the YAML reader's error text.
Config loadConfig();

}  // namespace drovix
