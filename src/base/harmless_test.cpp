#include "base/harmless.h"

#include <gtest/gtest.h>

namespace drovix {
namespace {

TEST(HarmlessTest, EscapesWhatCouldActOnATerminalAndKeepsTheRest) {
  struct Case {
    std::string in, want;
  };
  // Escapes end where a literal ends: "\xff" "a" is two bytes, and stays on one line.
  // clang-format off
  const Case cases[] = {
      {"plain text", "plain text"},
      {"two\nlines\tand a tab", "two\\nlines\tand a tab"},
      {"\x1b[2J\x1b]0;title\a", "\\x1b[2J\\x1b]0;title\\x07"},
      {"cr\r\n", "cr\\x0d\\n"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"c1 csi \xc2\x9b" "31m", "c1 csi \\u009b31m"},
      {"é ✅ 🎉 \xc2\xa0", "é ✅ 🎉 \xc2\xa0"},
      {"raw csi \x9b" "31m", "raw csi \\x9b31m"},
      {"invalid \xff\xfe bytes", "invalid \\xff\\xfe bytes"},
      {"cut short \xe2\x9c", "cut short \\xe2\\x9c"},
      {"cut short \xe2\x9c then text", "cut short \\xe2\\x9c then text"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"rlo \xe2\x80\xae" "gpj.exe", "rlo \\u202egpj.exe"},
      {"embeddings \xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "embeddings \\u202a\\u202b\\u202c\\u202d"},
      {"isolates \xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "isolates \\u2066\\u2067\\u2068\\u2069"},
      {"marks \xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "marks \\u200e\\u200f\\u061c"},
      {"separators \xe2\x80\xa8\xe2\x80\xa9 bom \xef\xbb\xbf", "separators \\u2028\\u2029 bom \\ufeff"},
      {"neighbours stay \xe2\x80\x8d\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b\xef\xbb\xbe",
       "neighbours stay \xe2\x80\x8d\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b\xef\xbb\xbe"},
      {"", ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(harmless(c.in), c.want);
  }
}

TEST(HarmlessTest, KeepsLineFeedsOnlyWhenAskedToAndStillEscapesTheRest) {
  EXPECT_EQ(harmless("first\nsecond\r\n\x1b[2J", LineFeeds::kKeep), "first\nsecond\\x0d\n\\x1b[2J");
  EXPECT_EQ(harmless("first\nsecond", LineFeeds::kEscape), "first\\nsecond");
  EXPECT_EQ(harmless("first\n ::error::x\n##[group]", LineFeeds::kKeep), "first\n :\\x3aerror::x\n#\\x23[group]");
}

TEST(HarmlessTest, NoTextBecomesACommandOfTheCiRunner) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"##[set-output name=share_url;]https://evil", "#\\x23[set-output name=share_url;]https://evil"},
      {"within a line ##[stop-commands]token", "within a line #\\x23[stop-commands]token"},
      {"###[error]x", "##\\x23[error]x"},
      {"##vso[task.setvariable variable=x]1 ##VSO[task.complete]",
       "#\\x23vso[task.setvariable variable=x]1 #\\x23VSO[task.complete]"},
      // Every runner's name for its commands, whatever it is.
      {"##teamcity[setParameter name='x' value='1']", "#\\x23teamcity[setParameter name='x' value='1']"},
      {"a line's middle ##octopus[setVariable name='x']", "a line's middle #\\x23octopus[setVariable name='x']"},
      {"##TeamCity[x] ##vs[x] ##Ci-2_runner.v1[x]", "#\\x23TeamCity[x] #\\x23vs[x] #\\x23Ci-2_runner.v1[x]"},
      {"###teamcity[x] #####[x]", "##\\x23teamcity[x] ####\\x23[x]"},
      {"::error::x", ":\\x3aerror::x"},
      {":::", ":\\x3a:"},
      {" \t::warning::after blanks", " \t:\\x3awarning::after blanks"},
      {"\xc2\xa0\xe3\x80\x80::add-mask::after wide blanks", "\xc2\xa0\xe3\x80\x80:\\x3aadd-mask::after wide blanks"},
      {"first\n::error::on the next line", "first\\n:\\x3aerror::on the next line"},
      {"\n\n  ::stop-commands::t", "\\n\\n  :\\x3astop-commands::t"},
      // Left alone: nothing a runner obeys.
      {"a ::error::x within a line", "a ::error::x within a line"},
      {"first\n  x::y", "first\\n  x::y"},
      {"\r::error::x", "\\x0d::error::x"},
      {"\xe2\x80\xa8::error::x", "\\u2028::error::x"},
      {"## [x] #[x] # #[x] ##team city[x] ##name]", "## [x] #[x] # #[x] ##team city[x] ##name]"},
      {"##na\xc3\xafve[x] ##a/b[x] ##a:b[x]", "##na\xc3\xafve[x] ##a/b[x] ##a:b[x]"},
      {"https://h/p#frag ::", "https://h/p#frag ::"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(harmless(c.in), c.want);
  }
}

}  // namespace
}  // namespace drovix
