#include "tui/runtime/renderer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>

namespace tui {
namespace {

struct Case {
  const char* name;
  std::optional<std::string> previous;  ///< the frame drawn before, if any
  std::string next;
  int width;
  int height;
  std::string bytes;
};

const Case kCases[] = {
    {"first frame starts at column 0", std::nullopt, "a\nb", 10, 5, "\ra\x1b[K\r\nb\x1b[K"},
    {"unchanged lines are skipped", "a\nb\nc", "a\nX\nc", 10, 5, "\r\x1b[2A\r\nX\x1b[K\r\n"},
    {"a taller frame goes on below", "a", "a\nb", 10, 5, "\r\r\nb\x1b[K"},
    {"a shorter frame erases the rows below it", "a\nb\nc", "X", 10, 5, "\r\x1b[1A\x1b[J\x1b[1AX\x1b[K"},
    {"a shorter frame keeps its unchanged first line", "a\nb", "a", 10, 5, "\r\x1b[J\x1b[1A"},
    {"a line wider than the terminal is cut", std::nullopt, "hello world", 5, 5, "\rhello"},
    {"wide characters take two cells", std::nullopt, "漢字漢", 5, 5, "\r漢字\x1b[K"},
    {"escape sequences take no room", std::nullopt, "\x1b[1mabc\x1b[0m", 3, 5, "\r\x1b[1mabc\x1b[0m"},
    {"the cut keeps closing escape sequences", std::nullopt, "\x1b[1mabcdef\x1b[0m", 3, 5, "\r\x1b[1mabc\x1b[0m"},
    {"only the last rows of a tall frame", std::nullopt, "1\n2\n3\n4", 10, 2, "\r3\x1b[K\r\n4\x1b[K"},
    {"an unknown size sets no limit", std::nullopt, "abcdef\nx", 0, 0, "\rabcdef\x1b[K\r\nx\x1b[K"},
    {"an empty frame is one empty line", "a\nb", "", 10, 5, "\r\x1b[J\x1b[1A\x1b[K"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DrawFrameTest : public ::testing::TestWithParam<Case> {};

TEST_P(DrawFrameTest, FramePairGivesBytes) {
  const Case& c = GetParam();
  const std::vector<std::string> previous =
      c.previous ? fitFrame(*c.previous, c.width, c.height) : std::vector<std::string>{};
  EXPECT_EQ(drawFrame(previous, fitFrame(c.next, c.width, c.height), c.width), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, DrawFrameTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n;
                           for (const char* c = info.param.name; *c; ++c) {
                             n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return n;
                         });

TEST(RendererTest, DrawsAFrameEqualToTheLastOneOnlyOnce) {
  Renderer r;
  r.resize(10, 5);
  EXPECT_EQ(r.render("a\nb"), "\ra\x1b[K\r\nb\x1b[K");
  EXPECT_EQ(r.render("a\nb"), "");
  EXPECT_EQ(r.render("a\nc"), "\r\x1b[1A\r\nc\x1b[K");
}

TEST(RendererTest, AfterAResizeErasesTheLastFrameFromItsFirstRowAndRedrawsEveryLine) {
  struct ResizeCase {
    std::string name;
    std::string before;
    int newWidth;
    std::string up;  ///< how far the redraw climbs first
  };
  const std::string wide(90, 's');
  const ResizeCase cases[] = {
      // 90 cells re-wrap into 3 rows of 30: 5 rows in all, the cursor on the last.
      {"narrowed: a wide line re-wraps", wide + "\nfield\nhint", 30, "\x1b[4A"},
      {"narrowed: lines that still fit", "a\nb", 3, "\x1b[1A"},
      {"widened: nothing re-wraps", wide + "\nfield", 120, "\x1b[1A"},
      {"a line exactly as wide as the terminal keeps one row", std::string(30, 'x') + "\nb", 30, "\x1b[1A"},
      {"a one-line frame", "only", 2, "\x1b[1A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r;
    r.resize(100, 50);
    r.render(c.before);
    r.resize(c.newWidth, 50);
    EXPECT_EQ(r.render("a\nb"), "\r" + c.up + "\x1b[J\ra\x1b[K\r\nb\x1b[K");
  }
}

}  // namespace
}  // namespace tui
