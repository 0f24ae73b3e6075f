#include "support/streaming_search.h"

#include <gtest/gtest.h>

#include <string>

namespace support {
namespace {

/// Where the occurrences of `pattern` in `text` end (one past their last element).
std::vector<std::size_t> endsOf(const std::string& pattern, const std::string& text) {
  StreamingSearch<char> search(std::vector<char>(pattern.begin(), pattern.end()));
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (search.feed(text[i])) ends.push_back(i + 1);
  }
  return ends;
}

TEST(StreamingSearchTest, FindsEveryOccurrenceOverlappingOnesIncluded) {
  struct Case {
    std::string pattern, text;
    std::vector<std::size_t> ends;
  };
  const Case cases[] = {
      {"key", "a key, keys and a ke-y", {5, 10}},
      {"aa", "aaaa", {2, 3, 4}},
      {"abab", "abababxabab", {4, 6, 11}},
      {"aab", "aaab", {4}},
      {"abcabd", "abcabcabd", {9}},
      {"x", "", {}},
      {"", "anything", {}},
      {"longer than the text", "short", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " in " + c.text);
    EXPECT_EQ(endsOf(c.pattern, c.text), c.ends);
  }
}

TEST(StreamingSearchTest, TellsHowMuchOfThePatternEndsTheSequence) {
  struct Case {
    std::string pattern, text;
    std::size_t matched;
  };
  const Case cases[] = {
      {"key", "a ke", 2},  {"abcabd", "xabcab", 5}, {"abcabd", "abcabcab", 5}, {"aa", "aaa", 1},
      {"key", "a key", 0}, {"key", "kex", 0},       {"", "anything", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " in " + c.text);
    StreamingSearch<char> search(std::vector<char>(c.pattern.begin(), c.pattern.end()));
    for (const char element : c.text) search.feed(element);
    EXPECT_EQ(search.matched(), c.matched);
  }
}

}  // namespace
}  // namespace support
