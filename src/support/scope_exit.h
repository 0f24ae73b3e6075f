#pragma once

#include <utility>

namespace support {

/// Runs `action` when the scope it was made in is left, on every path:
///   ScopeExit closeChannel{[&] { channel.close(); }};
template <class Action>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(Action action) : action_(std::move(action)) {}
  ~ScopeExit() { action_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Action action_;
};

}  // namespace support
