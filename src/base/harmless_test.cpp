#include "base/harmless.h"

#include <gtest/gtest.h>

namespace drovix {
namespace {

TEST(HarmlessTest, EscapesControlCharactersAndKeepsTheRest) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain text", "plain text"},
      {"two\nlines\tand a tab", "two\nlines\tand a tab"},
      {"\x1b[2J\x1b]0;title\a", "\\x1b[2J\\x1b]0;title\\x07"},
      {"cr\r\n", "cr\\x0d\n"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"c1 csi \xc2\x9b" "31m", "c1 csi \\u009b31m"},
      {"é ✅ 🎉 \xc2\xa0", "é ✅ 🎉 \xc2\xa0"},
      {"invalid \xff\x9b bytes", "invalid \xff\x9b bytes"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(harmless(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace drovix
