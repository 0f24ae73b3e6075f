#include "support/hex_escape.h"

#include <gtest/gtest.h>

namespace support {
namespace {

TEST(AppendHexEscapeTest, WritesLowercaseDigitsAfterThePrefix) {
  std::string out = "x=";
  appendHexEscape(out, "\\x", 0x1b, 2);
  appendHexEscape(out, "\\u", 0x202e, 4);
  EXPECT_EQ(out, "x=\\x1b\\u202e");
}

}  // namespace
}  // namespace support
