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
    EXPECT_EQ(shown(decodeEscapes(charactersOf(c.in))), c.want);
  }
}

TEST(EscapeDecodingTest, LeavesWhatIsNoEscapeAsItIs) {
  for (const std::string text :
       {"\\x41 \\u12 \\q", "%4 %G0 100%", "&#; &#0; &#xD800; &#1114112;", "&unknown; &lowbar &"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(shown(decodeEscapes(charactersOf(text))), shown(charactersOf(text)));
  }
}

TEST(EscapeDecodingTest, ALayerReadAgainReadsTheNextOne) {
  EXPECT_EQ(shown(decodeEscapes(decodeEscapes(charactersOf("%255F&amp;lowbar;")))), "5f@0-5 5f@5-17");
}

}  // namespace
}  // namespace support::escapes
