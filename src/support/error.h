#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace support {

/// A failure as a value: a one-line text (a server's answer inside it may add
/// lines), and a kind where a caller decides by it. Returned inside a
/// Result, never thrown.
class Error {
 public:
  /// What a caller may need to tell apart; most failures are only said.
  enum class Kind {
    kOther,
    kNotFound,  ///< what was asked for does not exist (a program, a file)
  };

  explicit Error(std::string message, Kind kind = Kind::kOther) : message_(std::move(message)), kind_(kind) {}

  const std::string& message() const { return message_; }
  Kind kind() const { return kind_; }

  /// "<prefix>: <this error's text>", as a wrapping operation reports a
  /// cause; of the same kind.
  Error withPrefix(std::string_view prefix) const { return Error(std::string(prefix) + ": " + message_, kind_); }

  friend bool operator==(const Error& a, const Error& b) = default;

 private:
  std::string message_;
  Kind kind_;
};

}  // namespace support
