#include "support/escape_decoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace support::escapes {
namespace {

/// The characters read from `text`, each as "<code point in hex>@<begin>-<end>".
std::string shown(const std::vector<SpelledChar>& chars) {
  std::string out;
  for (const SpelledChar& c : chars) {
    char item[40];
    std::snprintf(item, sizeof item, "%s%x@%u-%u", out.empty() ? "" : " ", static_cast<unsigned>(c.value), c.begin,
                  c.end);
    out += item;
  }
  return out;
}

TEST(EscapeDecodingTest, CharactersKeepTheBytesThatSpellThem) {
  EXPECT_EQ(shown(charactersOf("a\xc3\xa4\xff\xf0\x9f\x94\x91")), "61@0-1 e4@1-3 1100ff@3-4 1f511@4-8");
  EXPECT_EQ(shown(charactersOf("")), "");
}

TEST(EscapeDecodingTest, ReadsOneLayerOfEscapesEachSpanningItsSpelling) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"\\u005F\\/\\n", "5f@0-6 2f@6-8 a@8-10"},
      {"\\ud83d\\udd11", "1f511@0-12"},
      {"\\ud83dx", "d83d@0-6 78@6-7"},
      {"%5f%C3%A4", "5f@0-3 e4@3-9"},
      {"%C3x %FF", "1100c3@0-3 78@3-4 20@4-5 1100ff@5-8"},
      {"&#95;&#x5F&lowbar;&UnderBar;", "5f@0-5 5f@5-10 5f@10-18 5f@18-28"},
      {"&ampx&lt;", "26@0-4 78@4-5 3c@5-9"},
      {"%255F", "25@0-3 35@3-4 46@4-5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(shown(decodeEscapes(charactersOf(c.in), TextEnd::kWhole)), c.want);
  }
}

TEST(EscapeDecodingTest, LeavesWhatIsNoEscapeAsItIs) {
  for (const std::string text :
       {"\\x41 \\u12 \\q", "%4 %G0 100%", "&#; &#0; &#xD800; &#1114112;", "&unknown; &lowbar &"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(shown(decodeEscapes(charactersOf(text), TextEnd::kWhole)), shown(charactersOf(text)));
  }
}

TEST(EscapeDecodingTest, ALayerReadAgainReadsTheNextOne) {
  EXPECT_EQ(shown(decodeEscapes(decodeEscapes(charactersOf("%255F&amp;lowbar;"), TextEnd::kWhole), TextEnd::kWhole)),
            "5f@0-5 5f@5-17");
}

TEST(EscapeDecodingTest, AnEscapeThatACutMayHaveShortenedIsReadAsCutShort) {
  struct Case {
    std::string in, whole, mayBeCut;
  };
  // kEscapeCutShort is 110100.
  // clang-format off
  const Case cases[] = {
      // Cut short: what is left could go on to spell another character.
      {"a\\", "61@0-1 5c@1-2", "61@0-1 110100@1-2"},
      {"\\u00", "5c@0-1 75@1-2 30@2-3 30@3-4", "110100@0-4"},
      {"\\ud83d", "d83d@0-6", "110100@0-6"},
      {"\\ud83d\\ud", "d83d@0-6 5c@6-7 75@7-8 64@8-9", "110100@0-9"},
      {"a%", "61@0-1 25@1-2", "61@0-1 110100@1-2"},
      {"%4", "25@0-1 34@1-2", "110100@0-2"},
      {"%C3", "1100c3@0-3", "110100@0-3"},
      {"%E2%82", "1100e2@0-3 110082@3-6", "110100@0-6"},
      {"%C3%A", "1100c3@0-3 25@3-4 41@4-5", "110100@0-5"},
      {"&", "26@0-1", "110100@0-1"},
      {"&#x", "26@0-1 23@1-2 78@2-3", "110100@0-3"},
      {"&#x6", "6@0-4", "110100@0-4"},
      {"&#000", "26@0-1 23@1-2 30@2-3 30@3-4 30@4-5", "110100@0-5"},
      {"&low", "26@0-1 6c@1-2 6f@2-3 77@3-4", "110100@0-4"},
      {"&lowbar", "26@0-1 6c@1-2 6f@2-3 77@3-4 62@4-5 61@5-6 72@6-7", "110100@0-7"},
      // Whole: nothing that follows could change them.
      {"%41", "41@0-3", "41@0-3"},
      {"%C3%A4", "e4@0-6", "e4@0-6"},
      {"%C3%41", "1100c3@0-3 41@3-6", "1100c3@0-3 41@3-6"},
      {"\\n", "a@0-2", "a@0-2"},
      {"\\u0041", "41@0-6", "41@0-6"},
      {"&#x6;", "6@0-5", "6@0-5"},
      {"&#1114112", "26@0-1 23@1-2 31@2-3 31@3-4 31@4-5 34@5-6 31@6-7 31@7-8 32@8-9",
       "26@0-1 23@1-2 31@2-3 31@3-4 31@4-5 34@5-6 31@6-7 31@7-8 32@8-9"},
      {"&amp", "26@0-4", "26@0-4"},
      {"&unknown", "26@0-1 75@1-2 6e@2-3 6b@3-4 6e@4-5 6f@5-6 77@6-7 6e@7-8",
       "26@0-1 75@1-2 6e@2-3 6b@3-4 6e@4-5 6f@5-6 77@6-7 6e@7-8"},
      {"%4 x", "25@0-1 34@1-2 20@2-3 78@3-4", "25@0-1 34@1-2 20@2-3 78@3-4"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(shown(decodeEscapes(charactersOf(c.in), TextEnd::kWhole)), c.whole);
    EXPECT_EQ(shown(decodeEscapes(charactersOf(c.in), TextEnd::kMayBeCut)), c.mayBeCut);
  }
  // A layer's escape cut short may hold the rest of one in the layer it came from.
  const auto twice = [](const std::string& text) {
    return shown(decodeEscapes(decodeEscapes(charactersOf(text), TextEnd::kMayBeCut), TextEnd::kMayBeCut));
  };
  EXPECT_EQ(twice("x%25"), "78@0-1 110100@1-4");
  EXPECT_EQ(twice("x%25%3"), "78@0-1 110100@1-6");
  EXPECT_EQ(twice("x%253"), "78@0-1 110100@1-5");
}

}  // namespace
}  // namespace support::escapes
