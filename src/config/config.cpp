#include "config/config.h"

#include <yaml-cpp/yaml.h>

#include "base/logger.h"
#include "config/embedded_config.h"

namespace drovix {

namespace {
Config processConfig;
}

const Config& config() { return processConfig; }
void setConfig(Config value) { processConfig = std::move(value); }

Result<Config> decodeConfig(std::string_view document) {
  Config result;
  try {
    const YAML::Node root = YAML::Load(std::string(document));
    if (root.IsNull()) return result;
    if (!root.IsMap())
      return Error("yaml: cannot decode a " + std::string(root.IsSequence() ? "sequence" : "scalar") +
                   " into the configuration");
    const YAML::Node url = root["drovixBaseURL"];
    if (url && !url.IsNull()) {
      if (!url.IsScalar()) return Error("yaml: drovixBaseURL must be a text");
      result.baseUrl = url.Scalar();
    }
  } catch (const YAML::Exception& e) {
    return Error(e.what());
  }
  return result;
}

Config loadConfig() {
  Result<Config> decoded = decodeConfig(kEmbeddedConfig);
  if (!decoded.ok()) logFatal(decoded.error().message());
  return *std::move(decoded);
}

}  // namespace drovix
