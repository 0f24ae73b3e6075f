#include "tui/widgets/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "tui/style/luv.h"
#include "tui/style/sgr.h"
#include "tui/widgets/widget_id.h"

namespace tui {
namespace {

constexpr double kAngularFrequency = 18;
constexpr std::string_view kFullCell = "█";
constexpr std::string_view kEmptyCell = "░";
const Color kEmptyColor = Color::rgb({0x60, 0x60, 0x60});

}  // namespace

ProgressBar::ProgressBar(ColorDepth depth) : depth_(depth), id_(newWidgetId()), spring_(kAngularFrequency) {}

ProgressBar& ProgressBar::setRamp(Rgb first, Rgb last) {
  first_ = first;
  last_ = last;
  return *this;
}

ProgressBar& ProgressBar::setWidth(int cells) {
  width_ = std::max(cells, 0);
  return *this;
}

Cmd ProgressBar::setFraction(double fraction) {
  // Written so that NaN, which no comparison holds for, ends at 0.
  target_ = fraction > 1 ? 1 : (fraction >= 0 ? fraction : 0);
  if (gliding_) return {};
  gliding_ = true;
  ++generation_;
  lastFrame_.reset();
  return frameCommand();
}

Cmd ProgressBar::frameCommand() const {
  return nextFrame([id = id_, generation = generation_] {
    return Msg(FrameMsg{id, generation, std::chrono::steady_clock::now()});
  });
}

bool ProgressBar::atRest() const {
  // The velocity counts with its sign: a bar gliding down stops once it is
  // within 0.001 of its target, a difference no cell can show.
  return std::abs(state_.position - target_) < 0.001 && state_.velocity < 0.01;
}

Cmd ProgressBar::update(const Msg& msg) {
  const auto* frame = std::any_cast<FrameMsg>(&msg);
  if (frame == nullptr || frame->id != id_ || frame->generation != generation_ || !gliding_) return {};
  if (atRest()) {
    gliding_ = false;
    return {};
  }
  // The first frame comes a frame interval after the value that started it.
  const std::chrono::nanoseconds elapsed = lastFrame_ ? frame->at - *lastFrame_ : kFrameInterval;
  lastFrame_ = frame->at;
  state_ = spring_.step(state_, target_, elapsed);
  return frameCommand();
}

std::string ProgressBar::viewAs(double fraction) const {
  const double cells = std::round(width_ * fraction);
  const int filled = std::isnan(cells) ? 0 : static_cast<int>(std::clamp(cells, 0.0, static_cast<double>(width_)));
  const std::string emptyParams = colorParams(kEmptyColor, Layer::kForeground, depth_);
  std::string out;
  for (int i = 0; i < width_; ++i) {
    if (i >= filled) {
      out += paint(kEmptyCell, emptyParams);
      continue;
    }
    // The ramp spans the whole bar so a cell keeps its colour as the bar fills.
    const double t = (filled == 1 || width_ == 1) ? 0.5 : static_cast<double>(i) / (width_ - 1);
    out += paint(kFullCell, colorParams(Color::rgb(blendLuv(first_, last_, t)), Layer::kForeground, depth_));
  }
  return out;
}

}  // namespace tui
