#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace drovix::release_service {

/// Signs upload ids with their expiry time (HMAC-SHA256 under a secret that
/// lives only in this process), so that an upload address cannot be made up,
/// moved to another upload or kept alive past its expiry.
class UrlSigner {
 public:
  /// A signer with a fresh random secret.
  UrlSigner();

  /// The signature of `id` expiring at `expires` (seconds since the epoch), as hex.
  std::string sign(std::string_view id, std::int64_t expires) const;
  /// Whether `signature` is the one of `id` and `expires`, compared in constant time.
  bool verify(std::string_view id, std::int64_t expires, std::string_view signature) const;

 private:
  std::string secret_;
};

}  // namespace drovix::release_service
