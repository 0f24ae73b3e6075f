#pragma once

namespace tui {

/// A number no other widget of this process has had, so that a widget takes
/// only the timer messages that it started itself; safe from any thread.
int newWidgetId();

}  // namespace tui
