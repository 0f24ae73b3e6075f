#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tui {

/// The lines of `frame` as they fit a terminal of `width` × `height` cells:
/// split at line feeds, only the last `height` lines, each cut to `width`
/// cells. A size of 0 means unknown and sets no limit.
std::vector<std::string> fitFrame(std::string_view frame, int width, int height);

/// The bytes that replace `previous` (the lines drawn last time, the cursor
/// on the last of them; empty before the first frame) with `next` on a
/// terminal `width` cells wide. Lines equal to the one drawn in their place
/// are skipped when `previousOnScreen` says the previous lines are still
/// shown as drawn.
std::string drawFrame(const std::vector<std::string>& previous, const std::vector<std::string>& next, int width,
                      bool previousOnScreen = true);

/// The bytes that erase the line the cursor is on and put it at its start.
inline constexpr std::string_view kEraseLine = "\x1b[2K\r";

/// Puts frames inline on the terminal, starting at the cursor's line, and
/// remembers what it drew so that only what changed is rewritten.
class Renderer {
 public:
  /// Takes the terminal's new size; the next frame is drawn whole, from the
  /// row where the last frame now starts: a terminal re-wraps lines wider
  /// than its new width, so the last frame may take more rows than lines.
  void resize(int width, int height);

  /// The bytes that draw `frame`, or none when it is the frame last drawn.
  std::string render(std::string_view frame);

  /// Forgets what it drew: the next frame is drawn whole from the cursor's
  /// line, as the first was. For when another program (a shell, while this
  /// one was stopped) has written below the last frame.
  void startOver();

 private:
  int width_ = 0;
  int height_ = 0;
  bool drawn_ = false;
  bool onScreen_ = true;
  size_t rowsSinceResize_ = 0;  // rows the last frame takes at the new width
  std::string lastFrame_;
  std::vector<std::string> lines_;
};

}  // namespace tui
