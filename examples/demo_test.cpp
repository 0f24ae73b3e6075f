// The demo program run through a pseudo-terminal as a person would run it:
// keys in, frames out, and the terminal as it was before however it ends.

#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "test_helpers.h"
#include "test_terminal.h"

namespace tui {
namespace {

using drovix::test_support::readFile;

class DemoTest : public ::testing::Test {
 protected:
  /// Starts the demo and waits for its first frame.
  void start(bool stdinNotATerminal = false) {
    before_ = term_.modes();
    pid_ = term_.spawn(TUI_DEMO_PATH, stderrPath_, stdinNotATerminal);
    ASSERT_TRUE(term_.waitFor("(q to quit)")) << term_.output();
  }

  /// Waits for the demo's end; its exit status.
  int finish() { return waitExit(pid_); }

  TestTerminal term_{40, 10};
  drovix::test_support::ScratchDirectory dir_{"tui-demo-"};
  std::string stderrPath_ = (dir_.path() / "stderr").string();
  termios before_ = {};
  pid_t pid_ = -1;
};

TEST_F(DemoTest, StartsWithHiddenCursorAndBracketedPasteThenDrawsInitsState) {
  start();
  EXPECT_EQ(term_.output().rfind("\x1b[?25l\x1b[?2004h\rdemo ready\x1b[K\r\ncount: 0", 0), 0u) << term_.output();
  term_.type("q");
  EXPECT_EQ(finish(), 0);
}

TEST_F(DemoTest, KeysAndCommandMessagesChangeTheFrame) {
  start();
  EXPECT_TRUE(term_.waitFor("size: 40x10")) << term_.output();
  term_.type("+");
  EXPECT_TRUE(term_.waitFor("count: 1")) << term_.output();
  term_.type("t");
  EXPECT_TRUE(term_.waitFor("count: 2")) << term_.output();
  term_.type("b");
  EXPECT_TRUE(term_.waitFor("count: 4")) << term_.output();
  term_.type("\x1b[1;5D");
  EXPECT_TRUE(term_.waitFor("last key: ctrl+left")) << term_.output();
  term_.type("\x1b[200~two\rlines\x1b[201~");
  EXPECT_TRUE(term_.waitFor("last key: paste 9 bytes")) << term_.output();
  term_.type("q");
  EXPECT_TRUE(term_.waitFor("final count: 4"));
  EXPECT_EQ(finish(), 0);
  EXPECT_TRUE(sameModes(before_, term_.modes()));
}

TEST_F(DemoTest, QuitDrawsTheFinalStateErasesItsLastLineAndRestoresTheTerminal) {
  start();
  term_.type("+q");
  EXPECT_TRUE(term_.waitFor(
      "last key: q\x1b[K\r\n\x1b[2K\r\x1b[?2004l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?25hfinal count: 1"))
      << term_.output();
  EXPECT_EQ(finish(), 0);
  EXPECT_TRUE(sameModes(before_, term_.modes()));
}

TEST_F(DemoTest, CtrlCAndEscAreKeysThatQuit) {
  for (const char* key : {"\x03", "\x1b"}) {
    SCOPED_TRACE(key[0] == '\x03' ? "ctrl+c" : "esc");
    start();
    term_.type(key);
    EXPECT_TRUE(term_.waitFor("final count: 0")) << term_.output();
    EXPECT_EQ(finish(), 0);
    EXPECT_TRUE(sameModes(before_, term_.modes()));
  }
}

TEST_F(DemoTest, QuitStopsARunningTaskInsteadOfWaitingForIt) {
  start();
  term_.type("w");
  EXPECT_TRUE(term_.waitFor("last key: w"));
  term_.type("q");
  EXPECT_EQ(finish(), 0) << "the demo did not end while its hour-long task ran";
}

TEST_F(DemoTest, ExceptionsEndTheRunAsAPanicWithTheTerminalRestored) {
  const struct {
    const char* key;
    const char* what;
  } cases[] = {{"p", "demo failure in update"}, {"x", "demo failure in a command"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    start();
    term_.type(c.key);
    EXPECT_TRUE(
        term_.waitFor(std::string("\x1b[?25hCaught panic:\r\n\r\n") + c.what +
                      "\r\n\r\nRestoring terminal...\r\n\r\nerror: program was killed: program experienced a panic"))
        << term_.output();
    EXPECT_EQ(finish(), 1);
    EXPECT_TRUE(sameModes(before_, term_.modes()));
    EXPECT_NE(readFile(stderrPath_), "") << "no stack on standard error";
  }
}

TEST_F(DemoTest, InterruptSignalEndsTheRunWithAnErrorAndNoFinalDraw) {
  start();
  term_.waitFor("size: 40x10");
  const size_t drawn = term_.output().size();
  kill(pid_, SIGINT);
  EXPECT_TRUE(term_.waitFor("error: program was killed: program was interrupted")) << term_.output();
  EXPECT_EQ(finish(), 1);
  EXPECT_EQ(term_.output().substr(drawn).rfind("\x1b[2K\r\x1b[?2004l", 0), 0u) << term_.output().substr(drawn);
  EXPECT_TRUE(sameModes(before_, term_.modes()));
}

class EndSignalTest : public DemoTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndSignalTest, EndsTheRunLikeQuit) {
  start();
  term_.type("+");
  EXPECT_TRUE(term_.waitFor("count: 1"));
  kill(pid_, GetParam());
  EXPECT_TRUE(term_.waitFor("final count: 1")) << term_.output();
  EXPECT_EQ(finish(), 0);
  EXPECT_TRUE(sameModes(before_, term_.modes()));
}

INSTANTIATE_TEST_SUITE_P(TerminateAndHangUp, EndSignalTest, ::testing::Values(SIGTERM, SIGHUP));

TEST_F(DemoTest, WindowSizeChangesReachTheProgram) {
  start();
  term_.resize(50, 8);
  kill(pid_, SIGWINCH);  // the kernel signals only the terminal's foreground group
  EXPECT_TRUE(term_.waitFor("size: 50x8")) << term_.output();
  term_.type("q");
  EXPECT_EQ(finish(), 0);
}

TEST_F(DemoTest, ReadsKeysFromTheControllingTerminalWhenStdinIsNoTerminal) {
  start(/*stdinNotATerminal=*/true);
  term_.type("+");
  EXPECT_TRUE(term_.waitFor("count: 1")) << term_.output();
  term_.type("q");
  EXPECT_TRUE(term_.waitFor("final count: 1"));
  EXPECT_EQ(finish(), 0);
  EXPECT_TRUE(sameModes(before_, term_.modes()));
}

TEST_F(DemoTest, FailsWithoutAnyTerminalToReadFrom) {
  before_ = term_.modes();
  pid_ = term_.spawn(TUI_DEMO_PATH, stderrPath_, /*stdinNotATerminal=*/true, /*noControllingTerminal=*/true);
  EXPECT_TRUE(term_.waitFor("error: could not open a new TTY: open /dev/tty: ")) << term_.output();
  EXPECT_EQ(finish(), 1);
  EXPECT_EQ(term_.output().find("\x1b["), std::string::npos) << "drew something: " << term_.output();
  EXPECT_TRUE(sameModes(before_, term_.modes()));
}

}  // namespace
}  // namespace tui
