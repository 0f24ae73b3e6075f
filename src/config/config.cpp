#include "config/config.h"

#include <yaml-cpp/yaml.h>

#include "base/logger.h"
#include "config/embedded_config.h"

namespace drovix {

namespace {
Config gConfig;
}

const Config& config() { return gConfig; }
void setConfig(Config value) { gConfig = std::move(value); }

std::variant<Config, Error> decodeConfig(std::string_view document) {
  Config result;
  try {
    const YAML::Node root = YAML::Load(std::string(document));
    if (root.IsNull()) return result;
    if (!root.IsMap()) return Error("yaml: cannot decode a " + std::string(root.IsSequence() ? "sequence" : "scalar") +
                                    " into the configuration");
    const YAML::Node url = root["drovixBaseURL"];
    if (url && !url.IsNull()) {
      if (!url.IsScalar()) return Error("yaml: drovixBaseURL must be a text");
      result.BaseURL = url.Scalar();
    }
  } catch (const YAML::Exception& e) {
    return Error(e.what());
  }
  return result;
}

Config LoadConfig() {
  auto decoded = decodeConfig(kEmbeddedConfig);
  if (auto* error = std::get_if<Error>(&decoded)) logFatal(error->message());
  return std::get<Config>(std::move(decoded));
}

}  // namespace drovix
