#pragma once

#include "tui/style/style.h"

namespace drovix {

/// The red panel of a failed check or upload.
extern const tui::Style kErrorStyle;
/// The green panel of a completed upload.
extern const tui::Style kSuccessStyle;
/// The cyan status line above the field or the bar.
extern const tui::Style kStatusStyle;

/// The green, underlined share URL.
tui::Style urlStyle();

}  // namespace drovix
