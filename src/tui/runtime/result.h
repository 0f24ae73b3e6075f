#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tui {

/// Why something of the library failed, as a text for the user: "could not
/// open a new TTY: open /dev/tty: no such device or address".
struct Error {
  std::string message;
};

/// What an operation gave: its value, or the error that kept it from one.
/// The library's one way to report failure, so that a program on it has one
/// shape to check.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : outcome_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return outcome_.index() == 0; }
  /// The value; only when ok().
  T& value() { return std::get<0>(outcome_); }
  const T& value() const { return std::get<0>(outcome_); }
  /// The error's text; only when not ok().
  const std::string& error() const { return std::get<1>(outcome_).message; }

 private:
  std::variant<T, Error> outcome_;
};

/// The result of an operation that gives nothing but may fail.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error.message)) {}

  bool ok() const { return !error_; }
  /// The error's text; only when not ok().
  const std::string& error() const { return *error_; }

 private:
  std::optional<std::string> error_;
};

}  // namespace tui
