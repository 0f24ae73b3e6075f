#pragma once

#include <chrono>
#include <string_view>

namespace drovix {

/// The YAML text of src/config/config.yaml as built into this executable,
/// with its base URL filled in at build time (in a test build: at start).
/// Defined in a generated file (see drovix_embedded_config).
extern const std::string_view kEmbeddedConfig;

/// How long each request of an upload may take as a whole. Ten minutes in
/// the shipped program; test builds may shorten it. Defined in the same file.
extern const std::chrono::seconds kUploadRequestTimeout;

/// How long the key check may take as a whole: connecting, sending,
/// redirects and reading the answer. Five seconds in the shipped program;
/// test builds may shorten it. Defined in the same file.
extern const std::chrono::seconds kKeyCheckTimeout;

}  // namespace drovix
