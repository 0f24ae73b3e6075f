#include "tui/widgets/clipboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "support/utf8.h"
#include "test_helpers.h"

namespace tui {
namespace {

constexpr const char* kMissingProgramUnderEmulator =
    "qemu-user starts posix_spawnp's child as a plain fork, so a program that is not found exits 127 "
    "instead of failing the spawn";

TEST(ReadClipboardTest, TakesTheFirstReaderThatSucceedsWithoutAShell) {
  const Result<std::string> read =
      readClipboard({{"drovix-no-such-reader"}, {"false"}, {"printf", "%s", "a\tb $HOME\n"}});
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(*read, "a\tb $HOME\n");
}

TEST(ReadClipboardTest, NamesTheReaderThatFailed) {
  if (drovix::test_support::underEmulator()) GTEST_SKIP() << kMissingProgramUnderEmulator;
  const Result<std::string> read = readClipboard({{"sh", "-c", "echo partial; exit 3"}, {"drovix-no-such-reader"}});
  ASSERT_FALSE(read.ok()) << "the failed reader's partial output counts as text";
  EXPECT_EQ(read.error().message(), "cannot read the clipboard: sh: exit status 3");
}

TEST(ReadClipboardTest, NamesTheProgramsItDidNotFind) {
  if (drovix::test_support::underEmulator()) GTEST_SKIP() << kMissingProgramUnderEmulator;
  const Result<std::string> read = readClipboard({{"drovix-no-such-reader"}, {"drovix-no-such-reader-2", "-o"}});
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(),
            "no clipboard program found (tried drovix-no-such-reader, drovix-no-such-reader-2)");
}

TEST(ReadClipboardTest, AStopKillsAReaderThatNeverEndsAndWhatItStarted) {
  const drovix::test_support::ScratchDirectory dir("drovix-clipboard-");
  const std::string started = (dir.path() / "started").string();
  ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
  // The shell says it runs, then waits on a child that holds the output pipe too.
  const ClipboardReader reader = {"sh", "-c", "echo > \"$0\"; sleep 1000; :", started};
  support::StopSource stop;
  Result<std::string> read = std::string();
  std::thread reading([&] { read = readClipboard({reader, {"printf", "never tried"}}, stop.token()); });
  const int fifo = ::open(started.c_str(), O_RDONLY);
  char line = 0;
  ASSERT_EQ(::read(fifo, &line, 1), 1);
  ::close(fifo);
  stop.requestStop();
  reading.join();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(), "cannot read the clipboard: sh: killed by signal 9");
}

TEST(ReadClipboardTest, TakesOutputUpToTheLimitCutAtAWholeCharacterWithoutWaitingForTheReaderToEnd) {
  // "a", then two-byte characters: the limit falls inside one.
  const std::string twoMegabytes = "printf a; yes \"\303\251\" | head -c 3000000 | tr -d '\\n'";
  const struct {
    const char* name;
    std::string script;
  } cases[] = {
      {"a reader that ends", twoMegabytes},
      {"a reader that never ends", twoMegabytes + "; exec sleep 1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> read = readClipboard({{"sh", "-c", c.script}});
    ASSERT_TRUE(read.ok()) << read.error().message();
    EXPECT_EQ(read->size(), kClipboardReadLimit - 1);
    EXPECT_TRUE(support::utf8::isValid(*read));
    EXPECT_EQ(read->substr(0, 5), "a\303\251\303\251");
  }
}

TEST(ReadClipboardTest, ReadersRunWithoutTheHiddenVariables) {
  ::setenv("DROVIX_CLIPBOARD_TEST_SECRET", "secret", 1);
  ::setenv("DROVIX_CLIPBOARD_TEST_SECRET_NOT", "kept", 1);
  const Result<std::string> read = readClipboard(
      {{"sh", "-c",
        "printf '%s %s %s' \"${DROVIX_CLIPBOARD_TEST_SECRET-unset}\" \"$DROVIX_CLIPBOARD_TEST_SECRET_NOT\" "
        "\"${PATH:+path}\""}},
      {}, {"DROVIX_CLIPBOARD_TEST_SECRET"});
  ::unsetenv("DROVIX_CLIPBOARD_TEST_SECRET");
  ::unsetenv("DROVIX_CLIPBOARD_TEST_SECRET_NOT");
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(*read, "unset kept path");
}

TEST(ReadClipboardTest, TriesPbpasteFirst) {
  ASSERT_FALSE(defaultClipboardReaders().empty());
  EXPECT_EQ(defaultClipboardReaders().front(), ClipboardReader{"pbpaste"});
}

}  // namespace
}  // namespace tui
