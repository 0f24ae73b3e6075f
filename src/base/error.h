#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace drovix {

/// A failure as a value: a one-line text, optionally keeping the error it wraps.
/// An empty optional<Error> (see `Status`) means success.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  /// "<prefix>: <cause's text>", keeping the cause so that callers can ask for it.
  static Error wrap(const std::string& prefix, Error cause) {
    Error e(prefix + ": " + cause.message());
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    return e;
  }

  const std::string& message() const { return message_; }
  /// The wrapped error, or nullptr.
  const Error* cause() const { return cause_.get(); }

  friend bool operator==(const Error& a, const Error& b) { return a.message_ == b.message_; }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

/// The result of an operation that yields nothing but may fail.
using Status = std::optional<Error>;

}  // namespace drovix
