#include "screen/styles.h"

namespace drovix {

namespace {
tui::Color hex(const char* text) { return *tui::Color::parse(text); }
}  // namespace

const tui::Style kErrorStyle =
    tui::Style().bold().foreground(hex("#FFFFFF")).background(hex("#FF5555")).padding(1, 2).margin(1, 0);
const tui::Style kSuccessStyle = tui::Style().bold().foreground(hex("#50FA7B")).padding(1, 2).margin(1, 0);
const tui::Style kStatusStyle = tui::Style().foreground(hex("#8BE9FD")).margin(tui::Sides{0, 0, 1, 0});

tui::Style urlStyle() { return tui::Style().underline().foreground(hex("#50FA7B")); }

}  // namespace drovix
