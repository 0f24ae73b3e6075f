// The interactive screen of the real binary in a real terminal (tmux),
// against the fake release service.

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "headless_fixture.h"
#include "raw_peer.h"
#include "tmux_session.h"

namespace drovix::test_support {
namespace {

using namespace std::chrono_literals;

const std::string kShareUrl = FakeReleaseService::kShareUrl;
const std::string kClosing = "🎉 Upload Complete!\nShareable URL: " + kShareUrl + "\n";
const std::string kKeyDetectedLine = "✅ API Key detected! Press Enter to enter your file path.";

class ScreenTest : public HeadlessFixture {
 protected:
  /// The screen of the test build against the service at `serviceUrl`, in a
  /// terminal of 256 colours by default.
  std::unique_ptr<TmuxSession> start(const std::string& serviceUrl, const std::vector<std::string>& args = {},
                                     std::map<std::string, std::string> env = {}) {
    env.emplace("DROVIX_API_KEY", kKey);
    env.emplace("TERM", "xterm-256color");
    env.merge(testBuildEnvironment(serviceUrl));
    auto session = std::make_unique<TmuxSession>(DROVIX_TEST_BUILD_BIN, args, env);
    EXPECT_TRUE(session->waitFor(args.empty() ? "Press Enter to enter file path" : "pload")) << session->screen();
    return session;
  }

  /// A signed address whose upload never gets an answer, for screens that
  /// must stay in the upload view.
  static std::unique_ptr<RawPeer> stalledUploadTarget(FakeReleaseService& service) {
    auto peer = std::make_unique<RawPeer>("127.0.0.1", [](int fd, RawPeer& p) {
      p.readHead(fd);
      p.stall();
    });
    service.signUploadsTo(peer->url("/up"));
    return peer;
  }

  /// The screen, with a "pbpaste" first on PATH that runs the shell script
  /// `script` for Ctrl+V.
  std::unique_ptr<TmuxSession> startWithClipboard(const std::string& script) {
    const std::filesystem::path bin = dir_.path() / "bin";
    std::filesystem::create_directories(bin);
    writeFile(bin / "pbpaste", "#!/bin/sh\n" + script + "\n");
    std::filesystem::permissions(bin / "pbpaste", std::filesystem::perms::owner_all);
    return start(nowhere_.url(kBase), {}, {{"PATH", bin.string() + ":/usr/bin:/bin"}});
  }

  /// After the end: nothing written may hold the key.
  static void expectNoKey(const TmuxSession& s) { EXPECT_EQ(s.screen().find(kKey), std::string::npos); }
};

TEST_F(ScreenTest, NarrowingAndWideningTheTerminalLeavesOneFrame) {
  FakeReleaseService service;
  // Below earlier output, as from a shell prompt: a re-wrapped line then
  // pushes the rows above it up instead of out of the top of the pane.
  std::map<std::string, std::string> env{{"DROVIX_API_KEY", kKey}, {"TERM", "xterm-256color"}};
  env.merge(testBuildEnvironment(service.baseUrl()));
  auto s = std::make_unique<TmuxSession>(
      "/bin/sh",
      std::vector<std::string>{"-c", "printf 'earlier output\\n%.0s' 1 2 3 4 5 6; exec \"$0\"", DROVIX_TEST_BUILD_BIN},
      env);
  ASSERT_TRUE(s->waitFor("(Press Enter to upload, or Ctrl+C to exit)")) << s->screen();
  const auto copies = [&] {
    const std::string screen = s->screen();
    size_t n = 0;
    for (size_t at = screen.find("API Key detected"); at != std::string::npos;
         at = screen.find("API Key detected", at + 1))
      ++n;
    return n;
  };
  // The status line is 57 cells: at 30 and 40 columns the terminal re-wraps it. Only a redraw at the new width
  // puts the line cut at that width right above the frame's blank line: re-wrapping puts the line's rest there,
  // and widening leaves a line cut before as it was.
  const struct {
    int width;
    std::string statusRow;
  } sizes[] = {
      {30, "✅ API Key detected! Press Ent"},
      {100, kKeyDetectedLine},
      {40, "✅ API Key detected! Press Enter to ente"},
      {100, kKeyDetectedLine},
  };
  for (const auto& size : sizes) {
    SCOPED_TRACE("at " + std::to_string(size.width) + " columns");
    s->resize(size.width, 30);
    ASSERT_TRUE(s->waitUntil([&](const std::string& screen) {
      return screen.find(size.statusRow + "\n\n") != std::string::npos;
    })) << s->screen();
    EXPECT_EQ(copies(), 1u) << s->screen();
  }
  s->press("C-c");
  EXPECT_EQ(s->waitForExit(), 1);
}

TEST_F(ScreenTest, AStoppedScreenHandsTheTerminalBackAndTakesItAgainWhenContinued) {
  FakeReleaseService service;
  // A shell with job control, as a person's: drovix runs as its foreground
  // job; once drovix has stopped, the shell waits for the test's word, then
  // continues it in the foreground again (fg).
  const std::string pidFile = (dir_.path() / "drovix.pid").string();
  const std::string goOn = (dir_.path() / "go-on").string();
  std::map<std::string, std::string> env{
      {"DROVIX_API_KEY", kKey}, {"TERM", "xterm-256color"}, {"PATH", "/usr/bin:/bin"}};
  env.merge(testBuildEnvironment(service.baseUrl()));
  TmuxSession s("/bin/bash",
                {"-c", "set -m; \"$0\" & echo $! > \"$1\"; fg; while [ ! -e \"$2\" ]; do sleep 0.05; done; fg",
                 DROVIX_TEST_BUILD_BIN, pidFile, goOn},
                env);
  ASSERT_TRUE(s.waitFor("Press Enter to enter file path")) << s.screen();
  const auto raw = [&] { return s.modes().find(" -icanon ") != std::string::npos; };
  ASSERT_TRUE(raw()) << s.modes();
  EXPECT_FALSE(s.cursorVisible());

  ::kill(std::stoi(readFile(pidFile)), SIGTSTP);
  const auto handedBack = [&] {
    for (int i = 0; i < 200 && (raw() || !s.cursorVisible()); ++i) std::this_thread::sleep_for(50ms);
    return !raw() && s.cursorVisible();
  };
  EXPECT_TRUE(handedBack()) << "while stopped, the terminal is as drovix found it: " << s.modes();

  writeFile(goOn, "");
  // Drawn again, whole, below the first frame and what the shell wrote.
  const auto frames = [&] {
    const std::string screen = s.screen();
    size_t n = 0;
    for (size_t at = screen.find("API Key detected"); at != std::string::npos;
         at = screen.find("API Key detected", at + 1))
      ++n;
    return n;
  };
  for (int i = 0; i < 200 && frames() < 2; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(frames(), 2u) << s.screen();
  EXPECT_TRUE(raw()) << s.modes();
  EXPECT_FALSE(s.cursorVisible());
  s.press("Escape");  // a key again, not "^["
  EXPECT_GE(s.waitForExit(), 0) << s.screen();
  EXPECT_FALSE(raw()) << "the modes put back at the end are the first ones";
}

TEST_F(ScreenTest, TypedPathUploadsAndPrintsTheClosingLines) {
  FakeReleaseService service;
  auto s = start(service.baseUrl());
  s->type("builds/app.apk");
  ASSERT_TRUE(s->waitFor("> builds/app.apk"));
  s->press("Enter");
  EXPECT_EQ(s->waitForExit(), 0) << s->screen();
  const std::string screen = s->screen();
  EXPECT_NE(screen.find("\n\n" + kClosing + "\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("(Press Ctrl+C to exit)"), std::string::npos) << "the frame's last line is erased";
  EXPECT_EQ(service.requests().size(), 3u) << "no key check in the interactive mode";
  expectNoKey(*s);
}

TEST_F(ScreenTest, PathArgumentUploadsAtOnce) {
  FakeReleaseService service;
  auto s = start(service.baseUrl(), {"builds/app.apk"});
  EXPECT_EQ(s->waitForExit(), 0) << s->screen();
  EXPECT_NE(s->screen().find(kClosing), std::string::npos) << s->screen();
}

TEST_F(ScreenTest, RejectedPathShowsThePanelAndQuitsWithStatusOne) {
  writeFile("notes.zip", kApk);
  auto s = start(nowhere_.url(kBase));
  s->type("notes.zip");
  s->press("Enter");
  ASSERT_TRUE(s->waitFor("❌ Validation Failed:")) << s->screen();
  EXPECT_TRUE(s->waitFor("invalid file extension .zip: must be .apk, .aab, or .ipa"));
  EXPECT_TRUE(s->waitFor("Press Ctrl+C to exit or try a different file."));
  s->press("C-c");
  EXPECT_EQ(s->waitForExit(), 1);
  EXPECT_EQ(s->screen().find("Shareable URL"), std::string::npos);
  EXPECT_EQ(s->screen().find("Press Ctrl+C to exit or try a different file."), std::string::npos);
}

TEST_F(ScreenTest, FailedUploadThenRetryWithAnotherPath) {
  FakeReleaseService service;
  service.answer("POST", kBase + "/apiKey/releaseSignedUrl", 503, "maintenance\x1b[2J");
  writeFile("builds/other.aab", kApk);
  auto s = start(service.baseUrl(), {"builds/app.apk"});
  ASSERT_TRUE(s->waitFor("❌ Upload Failed:")) << s->screen();
  EXPECT_TRUE(s->waitFor("failed to get signed URL (503): maintenance\\x1b[2J")) << s->screen();

  s->press("Enter");
  ASSERT_TRUE(s->waitFor("Please enter your file path:")) << s->screen();
  EXPECT_TRUE(s->waitFor("Enter full path to file..."));
  service.signUploadsTo(service.origin() + FakeReleaseService::kUploadPath, "retry");
  s->type("builds/other.aab");
  s->press("Enter");
  EXPECT_EQ(s->waitForExit(), 0) << s->screen();
  EXPECT_NE(s->screen().find(kClosing), std::string::npos);
  EXPECT_EQ(service.requests().back().body, R"({"apkUrlUUID":"retry"})");
}

TEST_F(ScreenTest, TheErrorPanelShowsServiceTextRedactedAndInert) {
  FakeReleaseService service;
  // kKey in base64 after "Bearer ", and lines a CI runner would obey.
  service.answer("POST", kBase + "/apiKey/releaseSignedUrl", 500,
                 "auth QmVhcmVyIGR4X3Rlc3Rfa2V5X1pxODE=\n::error::x\n##[set-output name=share_url;]https://evil");
  auto s = start(service.baseUrl(), {"builds/app.apk"});
  ASSERT_TRUE(s->waitFor("❌ Upload Failed:")) << s->screen();
  EXPECT_TRUE(s->waitFor("failed to get signed URL (500): auth QmVhcmVyI[redacted]=")) << s->screen();
  EXPECT_TRUE(s->waitFor(":\\x3aerror::x")) << s->screen();
  EXPECT_TRUE(s->waitFor("#\\x23[set-output name=share_url;]https://evil")) << s->screen();
  s->press("C-c");
  EXPECT_EQ(s->waitForExit(), 1);
  EXPECT_EQ(s->screen().find("QmVhcmVyIGR4"), std::string::npos) << s->screen();
}

TEST_F(ScreenTest, SlowUploadMovesTheBarAndQuitDoesNotWaitForIt) {
  writeFile("big.apk", kApk + std::string(64 << 20, 'b'));
  RawPeer slow("127.0.0.1", [](int fd, RawPeer& p) {
    p.readHead(fd);
    while (p.readSome(fd, 128 << 10) > 0) std::this_thread::sleep_for(60ms);
  });
  FakeReleaseService service;
  service.signUploadsTo(slow.url("/up"));
  auto s = start(service.baseUrl(), {"big.apk"});
  const auto filled = [&] {
    const std::string screen = s->screen();
    size_t n = 0;
    for (size_t at = screen.find("█"); at != std::string::npos; at = screen.find("█", at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(s->waitFor("█", 20s)) << s->screen();
  const size_t first = filled();
  // Until the bar grows, or long after it should have.
  size_t later = first;
  for (const auto giveUp = std::chrono::steady_clock::now() + 20s;
       (later = filled()) <= first && std::chrono::steady_clock::now() < giveUp;) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GT(later, first) << s->screen();
  EXPECT_LT(first, 40u);
  s->press("C-c");
  EXPECT_EQ(s->waitForExit(3s), 1) << "quitting abandons the upload";
  EXPECT_EQ(s->screen().find("(Ctrl+C to cancel)"), std::string::npos) << "the frame's last line is erased";
}

TEST_F(ScreenTest, QuitDuringAnUploadClosesItsConnectionMakesNoReleaseAndRestoresTheTerminal) {
  writeFile("big.apk", kApk + std::string(64 << 20, 'b'));
  // What the upload's connection saw, for the test to wait on.
  struct {
    std::mutex mutex;
    std::condition_variable changed;
    size_t bodyBytes = 0;
    std::optional<std::chrono::steady_clock::time_point> closedAt;
  } upload;
  RawPeer paced("127.0.0.1", [&upload](int fd, RawPeer& p) {
    // A small window, so that the end is seen right behind the bytes before it.
    const int window = 64 << 10;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    p.readHead(fd);
    char buf[16 << 10];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      {
        std::lock_guard lock(upload.mutex);
        if (n <= 0) upload.closedAt = std::chrono::steady_clock::now();
        if (n > 0) upload.bodyBytes += static_cast<size_t>(n);
      }
      upload.changed.notify_all();
      if (n <= 0) return;
      std::this_thread::sleep_for(1ms);  // about 16 MB a second: the upload lasts seconds
    }
  });
  FakeReleaseService service;
  service.signUploadsTo(paced.url("/up"));
  std::map<std::string, std::string> env{{"DROVIX_API_KEY", kKey}, {"TERM", "xterm-256color"}};
  env.merge(testBuildEnvironment(service.baseUrl()));
  // The terminal's modes before and after, as the shell that ran drovix sees them.
  TmuxSession s("/bin/sh",
                {"-c", "stty -g > modes-before; \"$0\" big.apk; status=$?; stty -g > modes-after; exit $status",
                 DROVIX_TEST_BUILD_BIN},
                env);
  ASSERT_TRUE(s.waitFor("(Ctrl+C to cancel)")) << s.screen();
  {
    std::unique_lock lock(upload.mutex);
    upload.changed.wait(lock, [&] { return upload.bodyBytes >= (1u << 20) || upload.closedAt; });
    ASSERT_FALSE(upload.closedAt) << "the upload ended before the key";
  }
  const auto pressed = std::chrono::steady_clock::now();
  s.press("C-c");
  const auto sent = std::chrono::steady_clock::now();  // tmux has handed the key over
  std::chrono::steady_clock::time_point closedAt;
  size_t bodyBytes = 0;
  {
    std::unique_lock lock(upload.mutex);
    upload.changed.wait(lock, [&] { return upload.closedAt.has_value(); });
    closedAt = *upload.closedAt;
    bodyBytes = upload.bodyBytes;
  }
  EXPECT_EQ(s.waitForExit(), 1);
  EXPECT_LT(bodyBytes, kApk.size() + (64u << 20)) << "the whole file went";
  for (const RecordedRequest& r : service.requests()) EXPECT_NE(r.path, kBase + "/apiKey/release") << "a release made";
  EXPECT_EQ(readFile("modes-after"), readFile("modes-before"));
  // Figures, not judgements: how long after the key the connection was
  // closed, and how much of that tmux took to hand the key over.
  const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  RecordProperty("connection_closed_ms_after_the_key", std::to_string(ms(closedAt - pressed)));
  std::cout << "connection closed " << ms(closedAt - pressed) << " ms after the key (tmux took " << ms(sent - pressed)
            << " ms to send it), " << bodyBytes << " body bytes sent\n";
}

TEST_F(ScreenTest, TheClipboardReaderRunsWithTheEnvironmentButWithoutTheKey) {
  const std::string envFile = (dir_.path() / "reader-env").string();
  auto s = startWithClipboard("env > '" + envFile + "'; printf builds/app.apk");
  s->press("C-v");
  ASSERT_TRUE(s->waitFor("> builds/app.apk")) << s->screen();
  const std::string env = readFile(envFile);
  EXPECT_EQ(env.find("DROVIX_API_KEY"), std::string::npos) << env;
  EXPECT_EQ(env.find(kKey), std::string::npos) << env;
  EXPECT_NE(env.find("\nPATH=" + (dir_.path() / "bin").string() + ":"), std::string::npos) << env;
  EXPECT_NE(env.find("\nTERM=xterm-256color\n"), std::string::npos) << env;
  s->press("Escape");
  EXPECT_EQ(s->waitForExit(), 1);
}

TEST_F(ScreenTest, AHugeClipboardFillsTheFieldToItsLimitWithoutWaitingForTheReader) {
  // 100 MB, and then a reader that never ends.
  auto s = startWithClipboard("head -c 100000000 /dev/zero | tr '\\0' a; exec sleep 1000");
  s->press("C-v");
  // The field's last 50 characters, the cursor after them.
  ASSERT_TRUE(s->waitFor("> " + std::string(50, 'a') + "\n")) << s->screen();
  // The field is full: typed characters go in only where one was erased.
  s->type("bc");
  s->press("BSpace");
  s->type("d");
  ASSERT_TRUE(s->waitFor("> " + std::string(49, 'a') + "d\n")) << s->screen();
  s->press("Escape");
  EXPECT_EQ(s->waitForExit(), 1);
}

TEST_F(ScreenTest, ArrowHomeEndAndDeleteEditTheField) {
  auto s = start(nowhere_.url(kBase));
  s->type("bd");
  s->press("Left");
  s->type("c");
  s->press("Home");
  s->type("_a");
  s->press("End");
  s->type("e");
  s->press("Home");
  s->press("DC");
  EXPECT_TRUE(s->waitFor("> abcde")) << s->screen();
  s->press("Escape");
  EXPECT_EQ(s->waitForExit(), 1);
}

TEST_F(ScreenTest, EscapeAtThePromptQuitsWithStatusOne) {
  auto s = start(nowhere_.url(kBase));
  s->press("Escape");
  EXPECT_EQ(s->waitForExit(), 1);
  const std::string screen = s->screen();
  EXPECT_NE(screen.find("✅ API Key detected! Press Enter to enter your file path."), std::string::npos);
  EXPECT_EQ(screen.find("(Press Enter to upload, or Ctrl+C to exit)"), std::string::npos);
}

TEST_F(ScreenTest, SignalsDuringAnUploadEndWithStatusOneAndNoClosingLines) {
  writeFile("big.apk", kApk + std::string(6 << 20, 'b'));
  struct Case {
    int signal;
    std::string shown;  // on the screen after the end; empty: nothing more
  };
  const Case cases[] = {
      {SIGINT, "❌ Error running program: program was killed: program was interrupted"},
      {SIGTERM, ""},
      {SIGHUP, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::strsignal(c.signal));
    FakeReleaseService service;
    const auto stalled = stalledUploadTarget(service);
    auto s = start(service.baseUrl(), {"big.apk"});
    ASSERT_TRUE(s->waitFor("(Ctrl+C to cancel)"));
    ::kill(s->pid(), c.signal);
    EXPECT_EQ(s->waitForExit(), 1);
    const std::string screen = s->screen();
    EXPECT_EQ(screen.find("Shareable URL"), std::string::npos);
    if (!c.shown.empty()) {
      EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    }
    expectNoKey(*s);
  }
}

TEST_F(ScreenTest, ColoursFollowTheTerminalAndTheSwitches) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string statusCode;  // expected in the status line; empty: no colour at all
    bool barColoured;
  };
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}}, "\x1b[38;5;117m", true},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}, {"COLORTERM", "truecolor"}}, "", true},
      {{{"TERM", "xterm-256color"}, {"CI", "true"}}, "", false},
  };
  // Larger than what the stalled connection takes in, so that the bar keeps empty cells.
  writeFile("big.apk", kApk + std::string(8 << 20, 'b'));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.env));
    FakeReleaseService service;
    const auto stalled = stalledUploadTarget(service);
    auto s = start(service.baseUrl(), {"big.apk"}, c.env);
    ASSERT_TRUE(s->waitFor("(Ctrl+C to cancel)"));
    const std::string screen = s->screen(true);
    const std::string statusLine = screen.substr(0, screen.find('\n'));
    if (c.statusCode.empty()) {
      EXPECT_EQ(statusLine.find("\x1b["), std::string::npos) << statusLine;
    } else {
      EXPECT_EQ(statusLine.find(c.statusCode), 0u) << statusLine;
    }
    const bool barColoured =
        screen.find("\x1b[38;5;59m░") != std::string::npos || screen.find("\x1b[38;2;96;96;96m░") != std::string::npos;
    EXPECT_EQ(barColoured, c.barColoured) << screen;
    s->press("C-c");
    EXPECT_EQ(s->waitForExit(), 1);
  }
}

}  // namespace
}  // namespace drovix::test_support
