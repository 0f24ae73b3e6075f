#include "support/utf8.h"

#include <gtest/gtest.h>

namespace support::utf8 {
namespace {

TEST(Utf8DecodeStrictTest, DecodesValidSequencesAndRefusesTheRest) {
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
    const Char got = decodeStrict(c.bytes, 0);
    EXPECT_EQ(got.length, c.length);
    if (c.length > 0) {
      EXPECT_EQ(got.codePoint, c.codePoint);
    }
    EXPECT_EQ(isValid(c.bytes), c.length == c.bytes.size());
  }
}

TEST(Utf8DecodeReplacingInvalidTest, ReplacesEachInvalidByteAndKeepsTheRest) {
  // A cut three-byte sequence is two bytes, so two replacements; the overlong
  // form is refused byte by byte as well.
  // Escapes end where a literal ends: "\xff" "a" is two bytes, and stays on one line.
  // clang-format off
  const std::string text = "a\xff\xe2\x9c" "b\xc0\xaf中";
  // clang-format on
  std::u32string chars;
  for (size_t pos = 0; pos < text.size();) chars += decodeReplacingInvalid(text, pos);
  EXPECT_EQ(chars, U"a\uFFFD\uFFFD\uFFFDb\uFFFD\uFFFD中");
}

TEST(Utf8AppendTest, EncodesEveryLengthAndReplacesWhatIsNoCharacter) {
  struct Case {
    char32_t c;
    std::string bytes;
  };
  const Case cases[] = {
      {U'a', "a"},        {U'é', "\xc3\xa9"},   {U'✅', "\xe2\x9c\x85"},   {U'🎉', "\xf0\x9f\x8e\x89"},
      {0x7f, "\x7f"},     {0x7ff, "\xdf\xbf"},  {0xffff, "\xef\xbf\xbf"}, {0x10ffff, "\xf4\x8f\xbf\xbf"},
      {0xd800, "\uFFFD"}, {0x110000, "\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    std::string out;
    append(out, c.c);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(Utf8EndsMidCharacterTest, OnlyALeadFollowedByContinuationsWaitsForMore) {
  struct Case {
    std::string name, bytes;
    bool waits;
  };
  const Case cases[] = {
      {"lead alone", "\xe2", true},
      {"lead and one continuation of three", "\xe2\x9c", true},
      {"four-byte lead with two of three", "\xf0\x9f\x8e", true},
      {"whole character", "\xe2\x9c\x85", false},
      {"ascii", "a", false},
      {"continuation where the lead should be", "\x9c", false},
      {"never a lead", "\xff", false},
      {"broken by ascii", "\xe2(", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(endsMidCharacter(c.bytes, 0), c.waits);
  }
}

TEST(Utf8CharacterStartTest, BacksUpOverContinuationBytesOnly) {
  const std::string text = "a中b";  // 'a', three bytes, 'b'
  EXPECT_EQ(characterStartAtOrBefore(text, 0), 0u);
  EXPECT_EQ(characterStartAtOrBefore(text, 1), 1u);
  EXPECT_EQ(characterStartAtOrBefore(text, 2), 1u);
  EXPECT_EQ(characterStartAtOrBefore(text, 3), 1u);
  EXPECT_EQ(characterStartAtOrBefore(text, 4), 4u);
  EXPECT_EQ(characterStartAtOrBefore(text, text.size()), text.size());
}

}  // namespace
}  // namespace support::utf8
