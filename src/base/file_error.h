#pragma once

#include <string>

#include "base/result.h"

namespace drovix {

/// The file layer's error for a failed system call: "<op> <path>: <description>",
/// such as "open app.apk: no such file or directory".
Error fileError(const std::string& op, const std::string& path, int errnum);

/// The same shape for a refusal the system did not make: "open x.apk: not a regular file".
Error fileError(const std::string& op, const std::string& path, const std::string& description);

/// The end-of-file error, "EOF".
Error endOfFile();

}  // namespace drovix
