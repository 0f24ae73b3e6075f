#include "base/utf8.h"

#include <gtest/gtest.h>

namespace drovix {
namespace {

TEST(DecodeUtf8Test, DecodesValidSequencesAndRefusesTheRest) {
  struct Case {
    std::string name, bytes;
    char32_t codePoint;
    std::size_t length;
  };
  const Case cases[] = {
      {"ascii", "a", U'a', 1},
      {"two bytes", "\xc3\xa9", U'é', 2},
      {"three bytes", "\xe2\x9c\x85", U'✅', 3},
      {"four bytes", "\xf0\x9f\x8e\x89", U'🎉', 4},
      {"last code point", "\xf4\x8f\xbf\xbf", 0x10ffff, 4},
      {"stray continuation", "\x9b", 0, 0},
      {"overlong slash", "\xc0\xaf", 0, 0},
      {"overlong three bytes", "\xe0\x80\xaf", 0, 0},
      {"overlong four bytes", "\xf0\x80\x80\xaf", 0, 0},
      {"surrogate", "\xed\xa0\x80", 0, 0},
      {"past the last code point", "\xf4\x90\x80\x80", 0, 0},
      {"cut short", "\xe2\x9c", 0, 0},
      {"broken continuation", "\xe2(\x85", 0, 0},
      {"never a lead byte", "\xff", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Utf8Char got = decodeUtf8(c.bytes, 0);
    EXPECT_EQ(got.length, c.length);
    if (c.length > 0) {
      EXPECT_EQ(got.codePoint, c.codePoint);
    }
  }
}

TEST(AppendHexEscapeTest, WritesLowercaseDigitsAfterThePrefix) {
  std::string out = "x=";
  appendHexEscape(out, "\\x", 0x1b, 2);
  appendHexEscape(out, "\\u", 0x202e, 4);
  EXPECT_EQ(out, "x=\\x1b\\u202e");
}

}  // namespace
}  // namespace drovix
