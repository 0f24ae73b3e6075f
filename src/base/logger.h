#pragma once

#include <cstdio>
#include <string_view>

namespace drovix {

/// Writes `message` as one log line: "YYYY/MM/DD HH:MM:SS <message>" in local
/// time, with a line feed added only when the message lacks one. The message
/// is made harmless (line feeds inside it included), since it may carry text
/// from the network: each entry is one line that starts with its stamp.
void logLine(std::string_view message, std::FILE* out = stderr);

/// logLine, then ends the process with exit status 1.
[[noreturn]] void logFatal(std::string_view message);

}  // namespace drovix
