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
  if (timer_) timer_->cancel();
  ++generation_;
  timer_ = std::make_shared<CancellableWait>();
  return [timer = timer_, id = id_, generation = generation_]() -> Msg {
    if (timer->waitFor(kBlinkInterval)) return BlinkMsg{id, generation};
    return BlinkCancelledMsg{};
  };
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
