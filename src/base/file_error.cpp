#include "base/file_error.h"

#include <cctype>
#include <cstring>

namespace drovix {

Error fileError(const std::string& op, const std::string& path, int errnum) {
  // The system's descriptions are sentences ("No such file or directory");
  // error texts here are lower-case phrases.
  std::string description = std::strerror(errnum);
  if (!description.empty()) description[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(description[0])));
  return fileError(op, path, description);
}

Error fileError(const std::string& op, const std::string& path, const std::string& description) {
  return Error(op + " " + path + ": " + description);
}

Error endOfFile() { return Error("EOF"); }

}  // namespace drovix
