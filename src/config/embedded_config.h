#pragma once

#include <string_view>

namespace drovix {

/// The YAML text of src/config/config.yaml as built into this executable,
/// with its base URL filled in at build time. Defined in a generated file.
extern const std::string_view kEmbeddedConfig;

}  // namespace drovix
