#pragma once

#include "support/result.h"

namespace drovix {

/// drovix's code names the bottom library's result types as its own.
using support::Error;
using support::Result;
using support::Status;

}  // namespace drovix
