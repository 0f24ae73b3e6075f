#pragma once

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "support/error.h"

namespace support {

/// A value of type T, or the Error that kept it from being made.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return state_.index() == 0; }
  /// The failure; only when !ok().
  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

  /// The value; only when ok().
  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  /// A failure's text as "<prefix>: <text>"; a value passes unchanged.
  Result withPrefix(std::string_view prefix) && {
    if (ok()) return std::move(*this);
    return error().withPrefix(prefix);
  }

 private:
  std::variant<T, Error> state_;
};

/// Success, or the Error of an operation that yields nothing else.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_; }
  /// The failure; only when !ok().
  const Error& error() const& { return *error_; }
  Error&& error() && { return *std::move(error_); }

  /// A failure's text as "<prefix>: <text>"; success passes unchanged.
  Result withPrefix(std::string_view prefix) && {
    if (ok()) return {};
    return error_->withPrefix(prefix);
  }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace support

#define DROVIX_RESULT_CONCAT_INNER(a, b) a##b
#define DROVIX_RESULT_CONCAT(a, b) DROVIX_RESULT_CONCAT_INNER(a, b)

/// Evaluates `expr`, a Result; on failure returns its Error from the calling
/// function (whose own Result type takes it).
#define DROVIX_TRY(expr)                                                  \
  do {                                                                    \
    auto&& drovixTryResult = (expr);                                      \
    if (!drovixTryResult.ok()) return std::move(drovixTryResult).error(); \
  } while (false)

/// `lhs = *expr` when the Result `expr` holds a value; otherwise returns its
/// Error from the calling function. `lhs` may declare a variable.
#define DROVIX_ASSIGN_OR_RETURN(lhs, expr) \
  DROVIX_ASSIGN_OR_RETURN_IMPL(DROVIX_RESULT_CONCAT(drovixResult, __LINE__), lhs, expr)
#define DROVIX_ASSIGN_OR_RETURN_IMPL(result, lhs, expr) \
  auto result = (expr);                                 \
  if (!result.ok()) return std::move(result).error();   \
  lhs = *std::move(result)
