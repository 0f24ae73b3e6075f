#include "url_signer.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "random_token.h"
#include "support/hex_escape.h"

namespace drovix::release_service {

UrlSigner::UrlSigner() : secret_(randomHex(32)) {}

std::string UrlSigner::sign(std::string_view id, std::int64_t expires) const {
  // The line feed keeps "ab" + "12" apart from "a" + "b12".
  const std::string message = std::string(id) + "\n" + std::to_string(expires);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLength = 0;
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &macLength);
  return support::hexOfBytes({reinterpret_cast<const char*>(mac), macLength});
}

bool UrlSigner::verify(std::string_view id, std::int64_t expires, std::string_view signature) const {
  const std::string expected = sign(id, expires);
  return signature.size() == expected.size() && CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) == 0;
}

}  // namespace drovix::release_service
