#include "tui/widgets/clipboard.h"

#include <gtest/gtest.h>

namespace tui {
namespace {

TEST(ReadClipboardTest, TakesTheFirstReaderThatSucceedsWithoutAShell) {
  const Result<std::string> read =
      readClipboard({{"drovix-no-such-reader"}, {"false"}, {"printf", "%s", "a\tb $HOME\n"}});
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(*read, "a\tb $HOME\n");
}

TEST(ReadClipboardTest, NamesTheReaderThatFailed) {
  const Result<std::string> read = readClipboard({{"sh", "-c", "echo partial; exit 3"}, {"drovix-no-such-reader"}});
  ASSERT_FALSE(read.ok()) << "the failed reader's partial output counts as text";
  EXPECT_EQ(read.error().message(), "cannot read the clipboard: sh: exit status 3");
}

TEST(ReadClipboardTest, NamesTheProgramsItDidNotFind) {
  const Result<std::string> read = readClipboard({{"drovix-no-such-reader"}, {"drovix-no-such-reader-2", "-o"}});
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(),
            "no clipboard program found (tried drovix-no-such-reader, drovix-no-such-reader-2)");
}

TEST(ReadClipboardTest, TriesPbpasteFirst) {
  ASSERT_FALSE(defaultClipboardReaders().empty());
  EXPECT_EQ(defaultClipboardReaders().front(), ClipboardReader{"pbpaste"});
}

}  // namespace
}  // namespace tui
