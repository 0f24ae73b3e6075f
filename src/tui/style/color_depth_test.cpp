#include "tui/style/color_depth.h"

#include <gtest/gtest.h>

#include <map>

namespace tui {
namespace {

struct DepthCase {
  const char* name;
  std::map<std::string, std::string, std::less<>> env;
  bool terminal;
  ColorDepth terminalDepth;
  ColorDepth switchedDepth;
};

Environment envOf(const std::map<std::string, std::string, std::less<>>& vars) {
  return [vars](std::string_view name) {
    const auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

using D = ColorDepth;

TEST(ColorDepthDecisionTest, FollowsTheTerminalAndTheUsersSwitches) {
  const DepthCase cases[] = {
      {"not a terminal", {{"COLORTERM", "truecolor"}}, false, D::kNone, D::kNone},
      {"CI set", {{"CI", "1"}, {"COLORTERM", "truecolor"}}, true, D::kNone, D::kNone},
      {"CI empty", {{"CI", ""}, {"COLORTERM", "truecolor"}}, true, D::kTrueColor, D::kTrueColor},
      {"cloud shell", {{"GOOGLE_CLOUD_SHELL", "true"}, {"TERM", "dumb"}}, true, D::kTrueColor, D::kTrueColor},
      {"truecolor", {{"COLORTERM", "truecolor"}, {"TERM", "xterm-256color"}}, true, D::kTrueColor, D::kTrueColor},
      {"24bit upper case", {{"COLORTERM", "24BIT"}}, true, D::kTrueColor, D::kTrueColor},
      {"truecolor under screen", {{"COLORTERM", "truecolor"}, {"TERM", "screen"}}, true, D::kAnsi256, D::kAnsi256},
      {"truecolor under screen in tmux",
       {{"COLORTERM", "truecolor"}, {"TERM", "screen-256color"}, {"TERM_PROGRAM", "tmux"}},
       true,
       D::kTrueColor,
       D::kTrueColor},
      {"colorterm yes", {{"COLORTERM", "yes"}, {"TERM", "dumb"}}, true, D::kAnsi256, D::kAnsi256},
      {"colorterm true", {{"COLORTERM", "true"}}, true, D::kAnsi256, D::kAnsi256},
      {"unknown colorterm falls through", {{"COLORTERM", "maybe"}, {"TERM", "xterm"}}, true, D::kAnsi16, D::kAnsi16},
      {"kitty", {{"TERM", "xterm-kitty"}}, true, D::kTrueColor, D::kTrueColor},
      {"wezterm", {{"TERM", "wezterm"}}, true, D::kTrueColor, D::kTrueColor},
      {"linux console", {{"TERM", "linux"}}, true, D::kAnsi16, D::kAnsi16},
      {"xterm-256color", {{"TERM", "xterm-256color"}}, true, D::kAnsi256, D::kAnsi256},
      {"screen-256color", {{"TERM", "screen-256color"}}, true, D::kAnsi256, D::kAnsi256},
      {"xterm-color", {{"TERM", "xterm-color"}}, true, D::kAnsi16, D::kAnsi16},
      {"ansi", {{"TERM", "ansi"}}, true, D::kAnsi16, D::kAnsi16},
      {"dumb", {{"TERM", "dumb"}}, true, D::kNone, D::kNone},
      {"no TERM", {}, true, D::kNone, D::kNone},
      {"NO_COLOR on true colour", {{"NO_COLOR", "1"}, {"COLORTERM", "truecolor"}}, true, D::kTrueColor, D::kNone},
      {"NO_COLOR empty", {{"NO_COLOR", ""}, {"TERM", "xterm-256color"}}, true, D::kAnsi256, D::kAnsi256},
      {"NO_COLOR beats CLICOLOR_FORCE", {{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, true, D::kNone, D::kNone},
      {"CLICOLOR 0", {{"CLICOLOR", "0"}, {"TERM", "xterm-256color"}}, true, D::kAnsi256, D::kNone},
      {"CLICOLOR 0 forced",
       {{"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "1"}, {"TERM", "xterm-256color"}},
       true,
       D::kAnsi256,
       D::kAnsi256},
      {"CLICOLOR_FORCE 0 forces nothing", {{"CLICOLOR_FORCE", "0"}}, false, D::kNone, D::kNone},
      {"CLICOLOR_FORCE when piped", {{"CLICOLOR_FORCE", "1"}, {"COLORTERM", "truecolor"}}, false, D::kNone, D::kAnsi16},
      {"CLICOLOR_FORCE on a dumb terminal", {{"CLICOLOR_FORCE", "yes"}, {"TERM", "dumb"}}, true, D::kNone, D::kAnsi16},
      {"CLICOLOR_FORCE keeps a deeper depth",
       {{"CLICOLOR_FORCE", "1"}, {"TERM", "xterm-kitty"}},
       true,
       D::kTrueColor,
       D::kTrueColor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(terminalColorDepth(envOf(c.env), c.terminal), c.terminalDepth);
    EXPECT_EQ(switchedColorDepth(envOf(c.env), c.terminal), c.switchedDepth);
  }
}

}  // namespace
}  // namespace tui
