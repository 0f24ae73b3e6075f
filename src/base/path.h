#pragma once

#include <string>

namespace drovix {

/// The base name of a path: "." for an empty path, "/" for one of slashes
/// only, else what follows the last slash once trailing slashes are removed.
std::string baseName(const std::string& path);

}  // namespace drovix
