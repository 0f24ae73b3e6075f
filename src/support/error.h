#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace support {

/// A failure as a value: a one-line text (a server's answer inside it may add
/// lines). Returned inside a Result, never thrown.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  const std::string& message() const { return message_; }

  /// "<prefix>: <this error's text>", as a wrapping operation reports a cause.
  Error withPrefix(std::string_view prefix) const { return Error(std::string(prefix) + ": " + message_); }

  friend bool operator==(const Error& a, const Error& b) { return a.message_ == b.message_; }

 private:
  std::string message_;
};

}  // namespace support
