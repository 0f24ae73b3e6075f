#include "base/logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace drovix {
namespace {

std::string logged(std::string_view message) {
  std::FILE* f = std::tmpfile();
  logLine(message, f);
  std::rewind(f);
  std::string out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

TEST(LoggerTest, PrefixesLocalDateAndTimeAndEndsWithOneLineFeed) {
  const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  struct Case {
    std::string message, wantAfterStamp;
  };
  const Case cases[] = {
      {"Validating file...", "Validating file...\n"},
      {"ends in a line feed\n", "ends in a line feed\n"},
      {"body\nwith lines\n", "body\\nwith lines\n"},
      {"denied\n2026/01/01 00:00:00 🎉 Upload complete!", "denied\\n2026/01/01 00:00:00 🎉 Upload complete!\n"},
      {"two at the end\n\n", "two at the end\\n\n"},
      {"escape \x1b[31mred", "escape \\x1b[31mred\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string line = logged(c.message);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, stamp)) << line;
    EXPECT_EQ(line.substr(m.length()), c.wantAfterStamp);
  }
}

TEST(LoggerTest, FatalEndsTheProcessWithStatusOne) {
  EXPECT_EXIT(logFatal("boom"), ::testing::ExitedWithCode(1),
              "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} boom\n$");
}

}  // namespace
}  // namespace drovix
