#include "tui/widgets/clipboard.h"

#include <gtest/gtest.h>

namespace tui {
namespace {

TEST(ReadClipboard, TakesTheFirstReaderThatSucceedsWithoutAShell) {
  const ClipboardText read = readClipboard({{"drovix-no-such-reader"}, {"false"}, {"printf", "%s", "a\tb $HOME\n"}});
  EXPECT_EQ(read.error, std::nullopt);
  EXPECT_EQ(read.text, "a\tb $HOME\n");
}

TEST(ReadClipboard, NamesTheReaderThatFailed) {
  const ClipboardText read = readClipboard({{"sh", "-c", "echo partial; exit 3"}, {"drovix-no-such-reader"}});
  EXPECT_EQ(read.error, "cannot read the clipboard: sh: exit status 3");
  EXPECT_EQ(read.text, "");
}

TEST(ReadClipboard, NamesTheProgramsItDidNotFind) {
  const ClipboardText read = readClipboard({{"drovix-no-such-reader"}, {"drovix-no-such-reader-2", "-o"}});
  EXPECT_EQ(read.error, "no clipboard program found (tried drovix-no-such-reader, drovix-no-such-reader-2)");
}

TEST(ReadClipboard, TriesPbpasteFirst) {
  ASSERT_FALSE(defaultClipboardReaders().empty());
  EXPECT_EQ(defaultClipboardReaders().front(), ClipboardReader{"pbpaste"});
}

}  // namespace
}  // namespace tui
