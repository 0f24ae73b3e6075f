// The two answers of the service, decoded from arbitrary bytes: no crash, no
// hang, and a decoded signed-URL answer is stable under trailing bytes.
#include <cstdlib>
#include <string>
#include <variant>

#include "service/answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const auto share = drovix::shareUrlFromReleaseAnswer(body);
  const auto signedUrl = drovix::decodeSignedUrlAnswer(body);

  // Only the first value counts: what follows it changes nothing.
  if (const auto* decoded = std::get_if<drovix::signedUrlResponse>(&signedUrl)) {
    const auto again = drovix::decodeSignedUrlAnswer(body + "}{\"url\":\"other\"}");
    const auto* same = std::get_if<drovix::signedUrlResponse>(&again);
    if (!same || same->SignedUrl != decoded->SignedUrl || same->Id != decoded->Id) std::abort();
  }
  (void)share;
  return 0;
}
