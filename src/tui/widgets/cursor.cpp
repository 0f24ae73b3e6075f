#include "tui/widgets/cursor.h"

#include "tui/widgets/widget_id.h"

namespace tui {

Cursor::Cursor() : id_(newWidgetId()) {}

Cmd Cursor::startBlink() {
  return [] { return Msg(StartBlinkMsg{}); };
}

Cmd Cursor::focus() {
  focused_ = true;
  return wake();
}

Cmd Cursor::wake() {
  shown_ = true;
  return restartTimer();
}

Cmd Cursor::restartTimer() {
  // An earlier timer still fires, but its generation is no longer the newest.
  ++generation_;
  return tick(kBlinkInterval, [id = id_, generation = generation_] { return Msg(BlinkMsg{id, generation}); });
}

Cmd Cursor::update(const Msg& msg) {
  if (!focused_) return {};
  if (std::any_cast<StartBlinkMsg>(&msg)) return restartTimer();
  const auto* blink = std::any_cast<BlinkMsg>(&msg);
  if (blink == nullptr || blink->id != id_ || blink->generation != generation_) return {};
  shown_ = !shown_;
  return restartTimer();
}

}  // namespace tui
