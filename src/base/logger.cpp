#include "base/logger.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "base/harmless.h"

namespace drovix {

void logLine(std::string_view message, std::FILE* out) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  const size_t len = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);

  // A line feed ends the entry only at the very end: one inside the message
  // (from a server's text) is escaped, so that no text can forge a line.
  if (message.ends_with('\n')) message.remove_suffix(1);
  std::string line(stamp, len);
  line += harmless(message, LineFeeds::kEscape);
  line += '\n';
  // One write per line, so that lines from separate processes do not interleave.
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

void logFatal(std::string_view message) {
  logLine(message);
  // Called on the headless run's only thread: nothing runs under the exit's
  // destructors.
  std::exit(1);
}

}  // namespace drovix
