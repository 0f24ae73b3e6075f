#pragma once

#include <string>

#include "base/result.h"

namespace drovix {

/// Checks that `path` names an acceptable build file: an .apk, .aab or .ipa
/// extension (any case) and a file that starts with a ZIP local file header.
Status validateBuildFile(const std::string& path);

}  // namespace drovix
