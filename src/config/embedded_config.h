#pragma once

#include <chrono>
#include <string_view>

namespace drovix {

/// The YAML text of src/config/config.yaml as built into this executable,
/// with its base URL filled in at build time. Defined in a generated file.
extern const std::string_view kEmbeddedConfig;

/// How long each request of an upload may take as a whole. Ten minutes in
/// the shipped program; test builds shorten it. Defined in the same file.
extern const std::chrono::seconds kUploadRequestTimeout;

}  // namespace drovix
