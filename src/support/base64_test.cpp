#include "support/base64.h"

#include <gtest/gtest.h>

namespace support {
namespace {

TEST(Base64Test, EncodesAsRfc4648InEitherAlphabet) {
  struct Case {
    std::string in, standard, urlSafe;
  };
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg=="},
      {"fo", "Zm8=", "Zm8="},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg=="},
      {"fooba", "Zm9vYmE=", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
      {std::string("\0\0", 2), "AAA=", "AAA="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(base64(c.in), c.standard);
    EXPECT_EQ(base64(c.in, Base64Alphabet::kUrlSafe), c.urlSafe);
  }
}

}  // namespace
}  // namespace support
