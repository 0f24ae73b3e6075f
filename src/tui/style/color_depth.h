#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tui {

/// How many colours the output can show; styles are written for one of these.
enum class ColorDepth { kNone, kAnsi16, kAnsi256, kTrueColor };

/// Looks up an environment variable; an unset variable reads as "".
using Environment = std::function<std::string(std::string_view name)>;

/// The colour depth the terminal offers, from TERM, COLORTERM, TERM_PROGRAM,
/// CI and GOOGLE_CLOUD_SHELL, and whether standard output is a terminal.
ColorDepth terminalColorDepth(const Environment& env, bool stdoutIsTerminal);

/// The terminal's colour depth with the user's switches applied: NO_COLOR,
/// CLICOLOR and CLICOLOR_FORCE.
ColorDepth switchedColorDepth(const Environment& env, bool stdoutIsTerminal);

/// Whether this process's standard output is a terminal.
bool stdoutIsTerminal();

/// The process environment, for the decisions above.
Environment processEnvironment();

/// terminalColorDepth for this process, read now. A progress bar asks once,
/// when it is made.
ColorDepth detectTerminalColorDepth();

/// switchedColorDepth for this process, decided at the first call and kept for
/// the run; safe to call from several threads.
ColorDepth stylesColorDepth();

}  // namespace tui
