#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace drovix::release_service {

/// The API keys the service accepts. Only digests are kept, and a presented
/// key is compared by digest in constant time, so neither the time taken nor
/// a memory dump tells much about the keys.
class ApiKeys {
 public:
  explicit ApiKeys(const std::vector<std::string>& keys);

  /// Whether an "Authorization" header value is "Bearer " and an accepted key.
  bool acceptsAuthorization(std::string_view header) const;

 private:
  using Digest = std::array<unsigned char, 32>;
  static Digest digest(std::string_view key);

  std::vector<Digest> digests_;
};

}  // namespace drovix::release_service
