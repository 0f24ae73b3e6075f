#include "random_token.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/hex_escape.h"

namespace drovix::release_service {

std::string randomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
    std::fputs("drovix-release-service: no random source\n", stderr);
    std::abort();
  }
  return support::hexOfBytes({reinterpret_cast<const char*>(raw.data()), raw.size()});
}

bool isRandomHex(std::string_view text, size_t bytes) {
  return text.size() == bytes * 2 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace drovix::release_service
