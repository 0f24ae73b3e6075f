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

TEST(ColorDepthDecision, FollowsTheTerminalAndTheUsersSwitches) {
  const DepthCase cases[] = {
      {"not a terminal", {{"COLORTERM", "truecolor"}}, false, D::None, D::None},
      {"CI set", {{"CI", "1"}, {"COLORTERM", "truecolor"}}, true, D::None, D::None},
      {"CI empty", {{"CI", ""}, {"COLORTERM", "truecolor"}}, true, D::TrueColor, D::TrueColor},
      {"cloud shell", {{"GOOGLE_CLOUD_SHELL", "true"}, {"TERM", "dumb"}}, true, D::TrueColor, D::TrueColor},
      {"truecolor", {{"COLORTERM", "truecolor"}, {"TERM", "xterm-256color"}}, true, D::TrueColor, D::TrueColor},
      {"24bit upper case", {{"COLORTERM", "24BIT"}}, true, D::TrueColor, D::TrueColor},
      {"truecolor under screen", {{"COLORTERM", "truecolor"}, {"TERM", "screen"}}, true, D::Ansi256, D::Ansi256},
      {"truecolor under screen in tmux",
       {{"COLORTERM", "truecolor"}, {"TERM", "screen-256color"}, {"TERM_PROGRAM", "tmux"}},
       true, D::TrueColor, D::TrueColor},
      {"colorterm yes", {{"COLORTERM", "yes"}, {"TERM", "dumb"}}, true, D::Ansi256, D::Ansi256},
      {"colorterm true", {{"COLORTERM", "true"}}, true, D::Ansi256, D::Ansi256},
      {"unknown colorterm falls through", {{"COLORTERM", "maybe"}, {"TERM", "xterm"}}, true, D::Ansi16, D::Ansi16},
      {"kitty", {{"TERM", "xterm-kitty"}}, true, D::TrueColor, D::TrueColor},
      {"wezterm", {{"TERM", "wezterm"}}, true, D::TrueColor, D::TrueColor},
      {"linux console", {{"TERM", "linux"}}, true, D::Ansi16, D::Ansi16},
      {"xterm-256color", {{"TERM", "xterm-256color"}}, true, D::Ansi256, D::Ansi256},
      {"screen-256color", {{"TERM", "screen-256color"}}, true, D::Ansi256, D::Ansi256},
      {"xterm-color", {{"TERM", "xterm-color"}}, true, D::Ansi16, D::Ansi16},
      {"ansi", {{"TERM", "ansi"}}, true, D::Ansi16, D::Ansi16},
      {"dumb", {{"TERM", "dumb"}}, true, D::None, D::None},
      {"no TERM", {}, true, D::None, D::None},
      {"NO_COLOR on true colour", {{"NO_COLOR", "1"}, {"COLORTERM", "truecolor"}}, true, D::TrueColor, D::None},
      {"NO_COLOR empty", {{"NO_COLOR", ""}, {"TERM", "xterm-256color"}}, true, D::Ansi256, D::Ansi256},
      {"NO_COLOR beats CLICOLOR_FORCE", {{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, true, D::None, D::None},
      {"CLICOLOR 0", {{"CLICOLOR", "0"}, {"TERM", "xterm-256color"}}, true, D::Ansi256, D::None},
      {"CLICOLOR 0 forced", {{"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "1"}, {"TERM", "xterm-256color"}},
       true, D::Ansi256, D::Ansi256},
      {"CLICOLOR_FORCE 0 forces nothing", {{"CLICOLOR_FORCE", "0"}}, false, D::None, D::None},
      {"CLICOLOR_FORCE when piped", {{"CLICOLOR_FORCE", "1"}, {"COLORTERM", "truecolor"}}, false, D::None, D::Ansi16},
      {"CLICOLOR_FORCE on a dumb terminal", {{"CLICOLOR_FORCE", "yes"}, {"TERM", "dumb"}}, true, D::None, D::Ansi16},
      {"CLICOLOR_FORCE keeps a deeper depth", {{"CLICOLOR_FORCE", "1"}, {"TERM", "xterm-kitty"}},
       true, D::TrueColor, D::TrueColor},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminalColorDepth(envOf(c.env), c.terminal), c.terminalDepth) << c.name;
    EXPECT_EQ(switchedColorDepth(envOf(c.env), c.terminal), c.switchedDepth) << c.name;
  }
}

}  // namespace
}  // namespace tui
