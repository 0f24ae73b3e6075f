#pragma once

#include <cstdio>
#include <string_view>

namespace drovix {

/// Writes `message` as one log line: "YYYY/MM/DD HH:MM:SS <message>" in local
/// time, with a line feed added only when the message lacks one. Control
/// characters other than line feed and tab are made harmless, since messages
/// may carry text from the network.
void logLine(std::string_view message, std::FILE* out = stderr);

/// logLine, then ends the process with exit status 1.
[[noreturn]] void logFatal(std::string_view message);

}  // namespace drovix
