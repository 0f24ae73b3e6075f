#include "api_keys.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace drovix::release_service {

ApiKeys::ApiKeys(const std::vector<std::string>& keys) {
  for (const auto& key : keys) digests_.push_back(digest(key));
}

ApiKeys::Digest ApiKeys::digest(std::string_view key) {
  Digest d;
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), d.data());
  return d;
}

bool ApiKeys::acceptsAuthorization(std::string_view header) const {
  static constexpr std::string_view kScheme = "Bearer ";
  if (header.substr(0, kScheme.size()) != kScheme) return false;
  const Digest presented = digest(header.substr(kScheme.size()));
  bool accepted = false;
  // Every key is compared, so the time taken does not tell which one matched.
  for (const auto& d : digests_) accepted |= CRYPTO_memcmp(d.data(), presented.data(), d.size()) == 0;
  return accepted;
}

}  // namespace drovix::release_service
