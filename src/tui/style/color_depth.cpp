#include "tui/style/color_depth.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

#include "support/ascii.h"

namespace tui {

bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

ColorDepth terminalColorDepth(const Environment& env, bool isTerminal) {
  if (!isTerminal || !env("CI").empty()) return ColorDepth::kNone;
  if (env("GOOGLE_CLOUD_SHELL") == "true") return ColorDepth::kTrueColor;

  const std::string term = env("TERM");
  const std::string colorTerm = support::asciiLowercase(env("COLORTERM"));
  if (colorTerm == "24bit" || colorTerm == "truecolor") {
    // screen passes 24-bit codes on badly unless tmux is what runs under that TERM.
    if (term.starts_with("screen") && env("TERM_PROGRAM") != "tmux") return ColorDepth::kAnsi256;
    return ColorDepth::kTrueColor;
  }
  if (colorTerm == "yes" || colorTerm == "true") return ColorDepth::kAnsi256;

  constexpr std::array<std::string_view, 6> kTrueColorTerms = {"alacritty", "contour",       "rio",
                                                               "wezterm",   "xterm-ghostty", "xterm-kitty"};
  if (std::find(kTrueColorTerms.begin(), kTrueColorTerms.end(), term) != kTrueColorTerms.end())
    return ColorDepth::kTrueColor;
  if (term == "linux" || term == "xterm") return ColorDepth::kAnsi16;
  if (term.find("256color") != std::string::npos) return ColorDepth::kAnsi256;
  if (term.find("color") != std::string::npos || term.find("ansi") != std::string::npos) {
    return ColorDepth::kAnsi16;
  }
  return ColorDepth::kNone;
}

ColorDepth switchedColorDepth(const Environment& env, bool isTerminal) {
  if (!env("NO_COLOR").empty()) return ColorDepth::kNone;
  const std::string force = env("CLICOLOR_FORCE");
  const bool forced = !force.empty() && force != "0";
  if (env("CLICOLOR") == "0" && !forced) return ColorDepth::kNone;
  const ColorDepth depth = terminalColorDepth(env, isTerminal);
  if (forced && depth == ColorDepth::kNone) return ColorDepth::kAnsi16;
  return depth;
}

Environment processEnvironment() {
  return [](std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return std::string(value ? value : "");
  };
}

ColorDepth detectTerminalColorDepth() { return terminalColorDepth(processEnvironment(), stdoutIsTerminal()); }

ColorDepth stylesColorDepth() {
  static std::once_flag once;
  static ColorDepth depth = ColorDepth::kNone;
  std::call_once(once, [] { depth = switchedColorDepth(processEnvironment(), stdoutIsTerminal()); });
  return depth;
}

}  // namespace tui
