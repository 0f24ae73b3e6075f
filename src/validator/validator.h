#pragma once

#include <string>

#include "base/read_only_file.h"
#include "base/result.h"

namespace drovix {

/// Checks that `path` names an acceptable build file: an .apk, .aab or .ipa
/// extension (any case) and a file that starts with a ZIP local file header.
/// Returns which file that was, for the upload to send that one and no other.
Result<CheckedFile> validateBuildFile(const std::string& path);

}  // namespace drovix
