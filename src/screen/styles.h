#pragma once

#include "tui/style/style.h"

namespace drovix {

/// The red panel of a failed check or upload.
extern const tui::Style errorStyle;
/// The green panel of a completed upload.
extern const tui::Style successStyle;
/// The cyan status line above the field or the bar.
extern const tui::Style statusStyle;

/// The green, underlined share URL.
tui::Style urlStyle();

}  // namespace drovix
