#pragma once

#include <string>

#include "base/result.h"

namespace drovix {

/// Asks the release service whether `key` is accepted.
Status checkApiKey(const std::string& key);

}  // namespace drovix
