// The two answers of the service, decoded from arbitrary bytes: no crash, no
// hang, and a decoded signed-URL answer is stable under trailing bytes.
#include <cstdlib>
#include <string>

#include "service/answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  (void)drovix::shareUrlFromReleaseAnswer(body);
  const drovix::Result<drovix::SignedUrlAnswer> decoded = drovix::decodeSignedUrlAnswer(body);

  // Only the first value counts: what follows it changes nothing.
  if (decoded.ok()) {
    const auto again = drovix::decodeSignedUrlAnswer(body + "}{\"url\":\"other\"}");
    if (!again.ok() || again->url != decoded->url || again->id != decoded->id) std::abort();
  }
  return 0;
}
