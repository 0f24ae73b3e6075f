#include "tui/style/width.h"

#include <gtest/gtest.h>

namespace tui {
namespace {

TEST(StringWidthTest, CountsCellsAndSkipsEscapeSequences) {
  EXPECT_EQ(stringWidth("✅ API Key detected! Press Enter to enter your file path."), 57);
  EXPECT_EQ(stringWidth("🎉 Upload Complete!"), 19);
  EXPECT_EQ(stringWidth("❌"), 2);
  EXPECT_EQ(stringWidth("中文"), 4);
  EXPECT_EQ(stringWidth("\x1b[1;38;2;255;255;255mab\x1b[0m"), 2);
  EXPECT_EQ(stringWidth("\x1b]0;title\x07x"), 1);
  EXPECT_EQ(stringWidth("█░…"), 3);
  EXPECT_EQ(stringWidth("e\u0301"), 1);
}

TEST(TruncateToWidthTest, CutsByCellsAndKeepsEscapeSequences) {
  EXPECT_EQ(truncateToWidth("abcdef", 3), "abc");
  EXPECT_EQ(truncateToWidth("a中b", 2), "a");
  EXPECT_EQ(truncateToWidth("\x1b[1mabc\x1b[0m", 2), "\x1b[1mab\x1b[0m");
  EXPECT_EQ(truncateToWidth("ab", 5), "ab");
}

}  // namespace
}  // namespace tui
