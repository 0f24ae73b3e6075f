#include "base/file_error.h"

#include "support/errno_text.h"

namespace drovix {

Error fileError(const std::string& op, const std::string& path, int errnum) {
  return fileError(op, path, support::errnoText(errnum));
}

Error fileError(const std::string& op, const std::string& path, const std::string& description) {
  return Error(op + " " + path + ": " + description);
}

Error endOfFile() { return Error("EOF"); }

}  // namespace drovix
