#pragma once

#include "support/result.h"

namespace tui {

/// The library reports failure as every part of the program does: a value or
/// the Error that kept it from being made.
using support::Error;
using support::Result;

}  // namespace tui
