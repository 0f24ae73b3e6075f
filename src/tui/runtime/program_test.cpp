// The runtime's contract with a program, checked on a pseudo-terminal with a
// model that records what the runtime did to it. The test waits on frames
// only; it reads the record after the run.

#include "tui/runtime/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/stop_token.h"
#include "test_terminal.h"
#include "tui/runtime/key.h"

namespace tui {
namespace {

constexpr std::string_view kEnd = "\x1b[2K\r\x1b[?2004l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?25h";

/// A message the test's commands send.
struct Note {
  std::string text;
};

Cmd note(std::string text) {
  return [text] { return Msg(Note{text}); };
}

/// Holds a command until the test lets it go.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    open_.wait(lock, [&] { return opened_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    opened_ = true;
    open_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  bool opened_ = false;
};

/// A model whose init and keys do what the test says, and which records
/// every call. Its frame shows its state and how many notes it got.
class Recorder : public Model {
 public:
  std::function<Cmd(Recorder&)> onInit = [](Recorder&) { return Cmd{}; };
  std::function<Cmd(Recorder&, const KeyMsg&)> onKey = [](Recorder&, const KeyMsg&) { return quit(); };
  std::string state = "start";
  bool throwInView = false;
  int notes = 0;
  std::vector<std::string> calls;

  Cmd init() override {
    calls.push_back("init");
    return onInit(*this);
  }
  Cmd update(const Msg& msg) override {
    if (const auto* k = std::any_cast<KeyMsg>(&msg)) {
      calls.push_back("key " + k->name());
      return onKey(*this, *k);
    }
    if (const auto* n = std::any_cast<Note>(&msg)) {
      calls.push_back("note " + n->text);
      ++notes;
    } else if (const auto* s = std::any_cast<WindowSizeMsg>(&msg)) {
      calls.push_back("size " + std::to_string(s->width) + "x" + std::to_string(s->height));
    } else {
      calls.push_back("other message");
    }
    return {};
  }
  std::string view() const override {
    if (throwInView) throw std::runtime_error("view failed");
    return "state: " + state + "\nnotes: " + std::to_string(notes);
  }
};

struct Outcome {
  std::optional<std::string> error;  ///< none when the run ended by quitting
  std::string output;
  bool modesRestored = false;
};

/// Runs `model` on a new 30×5 terminal while `drive` types and waits.
Outcome runOnTerminal(Recorder& model, const std::function<void(TestTerminal&)>& drive,
                      std::chrono::milliseconds keyRestWait = kKeyRestWait) {
  TestTerminal term(30, 5);
  const termios before = term.modes();
  Outcome out;
  std::thread runner([&] {
    const Result<void> ran = run(model, {term.terminal(), term.terminal(), keyRestWait});
    if (!ran.ok()) out.error = ran.error().message();
  });
  drive(term);
  runner.join();
  out.output = term.settledOutput();
  out.modesRestored = sameModes(before, term.modes());
  return out;
}

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ProgramRunTest, InitRunsOnceBeforeTheFirstFrameWhichShowsItsState) {
  Recorder model;
  model.onInit = [](Recorder& m) {
    m.state = "from init";
    return Cmd{};
  };
  const Outcome out = runOnTerminal(model, [](TestTerminal& t) {
    ASSERT_TRUE(t.waitFor("notes: 0"));
    t.type("q");
  });
  EXPECT_EQ(out.error, std::nullopt);
  EXPECT_EQ(out.output.rfind("\x1b[?25l\x1b[?2004h\rstate: from init\x1b[K\r\nnotes: 0", 0), 0u) << out.output;
  EXPECT_EQ(model.calls, (std::vector<std::string>{"init", "size 30x5", "key q"}));
}

TEST(ProgramRunTest, InitsCommandRuns) {
  Recorder model;
  model.onInit = [](Recorder&) { return note("from init"); };
  runOnTerminal(model, [](TestTerminal& t) {
    ASSERT_TRUE(t.waitFor("notes: 1"));
    t.type("q");
  });
  EXPECT_NE(std::find(model.calls.begin(), model.calls.end(), "note from init"), model.calls.end());
}

TEST(ProgramRunTest, CommandMessagesReachUpdateAndNoMessageMeansNoUpdate) {
  Recorder model;
  model.onKey = [](Recorder&, const KeyMsg& k) -> Cmd {
    if (k.isTyped("n")) return [] { return Msg(); };
    if (k.isTyped("a")) return note("a");
    return quit();
  };
  runOnTerminal(model, [](TestTerminal& t) {
    t.type("na");
    ASSERT_TRUE(t.waitFor("notes: 1"));
    t.type("q");
  });
  EXPECT_EQ(model.calls, (std::vector<std::string>{"init", "size 30x5", "key n", "key a", "note a", "key q"}));
}

TEST(ProgramRunTest, BatchStartsEveryCommandAndIsNotHandedToUpdate) {
  Recorder model;
  model.onKey = [](Recorder&, const KeyMsg& k) -> Cmd {
    if (k.isTyped("b")) return batch({note("1"), Cmd{}, note("2"), batch({note("3"), note("4")})});
    return quit();
  };
  runOnTerminal(model, [](TestTerminal& t) {
    t.type("b");
    ASSERT_TRUE(t.waitFor("notes: 4"));
    t.type("q");
  });
  std::vector<std::string> notes(model.calls.begin() + 3, model.calls.end() - 1);
  std::sort(notes.begin(), notes.end());  // batched commands finish in any order
  EXPECT_EQ(notes, (std::vector<std::string>{"note 1", "note 2", "note 3", "note 4"}));
}

TEST(ProgramRunTest, QuitDrawsTheFinalStateAndNeverReachesUpdate) {
  Recorder model;
  model.onKey = [](Recorder& m, const KeyMsg&) {
    m.state = "bye";
    return quit();
  };
  const Outcome out = runOnTerminal(model, [](TestTerminal& t) {
    ASSERT_TRUE(t.waitFor("notes: 0"));
    t.type("q");
  });
  EXPECT_EQ(out.error, std::nullopt);
  EXPECT_TRUE(out.modesRestored);
  EXPECT_NE(out.output.find("state: bye"), std::string::npos) << out.output;
  EXPECT_TRUE(endsWith(out.output, kEnd)) << out.output;
  EXPECT_EQ(model.calls.back(), "key q");
}

TEST(ProgramRunTest, KeysReadTogetherWithTheQuittingOneNeverReachUpdate) {
  Recorder model;
  const Outcome out = runOnTerminal(model, [](TestTerminal& t) {
    ASSERT_TRUE(t.waitFor("notes: 0"));
    t.type("qab\r");  // one write: the keys after q come in the same read
  });
  EXPECT_EQ(out.error, std::nullopt);
  EXPECT_EQ(model.calls, (std::vector<std::string>{"init", "size 30x5", "key q"}));
}

TEST(ProgramRunTest, AKeyCutByTheReadIsJoinedWithItsRestReadWithinTheWait) {
  Recorder model;
  model.onKey = [](Recorder& m, const KeyMsg& k) -> Cmd {
    if (k.isTyped("q")) return quit();
    if (k.kind == KeyKind::kRunes) m.state = k.runes;
    return {};
  };
  runOnTerminal(
      model,
      [](TestTerminal& t) {
        ASSERT_TRUE(t.waitFor("notes: 0"));
        // A letter and an escape byte in one write come in one read: once the
        // letter's frame is drawn, the escape byte has been read too.
        for (const auto& [letter, rest] : {std::pair{"a", "[D"}, {"b", "OC"}, {"c", "[3~"}}) {
          t.type(std::string(letter) + "\x1b");
          ASSERT_TRUE(t.waitFor(std::string("state: ") + letter));
          t.type(rest);
        }
        t.type("q");
      },
      // A wait no machine outlasts, however slow: the second read always comes within it.
      std::chrono::hours(1));
  EXPECT_EQ(model.calls, (std::vector<std::string>{"init", "size 30x5", "key a", "key left", "key b", "key right",
                                                   "key c", "key delete", "key q"}));
}

TEST(ProgramRunTest, ALoneEscapeIsTheEscapeKeyOnceTheWaitIsOver) {
  Recorder model;
  model.onKey = [](Recorder&, const KeyMsg& k) { return k.is(KeyKind::kEsc) ? quit() : Cmd{}; };
  const Outcome out = runOnTerminal(model, [](TestTerminal& t) {
    ASSERT_TRUE(t.waitFor("notes: 0"));
    t.type("\x1b");
  });
  EXPECT_EQ(out.error, std::nullopt);
  EXPECT_EQ(model.calls, (std::vector<std::string>{"init", "size 30x5", "key esc"}));
}

TEST(ProgramRunTest, EndingStopsTheRunningTasksAndWaitsForThemWithoutHandingOnTheirMessages) {
  const struct {
    const char* name;
    const char* keys;  ///< what ends the run once the task runs
    std::optional<std::string> error;
  } cases[] = {
      {"quit", "q", std::nullopt},
      {"panic", "p", "program was killed: program experienced a panic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ended = std::make_shared<bool>(false);
    Recorder model;
    model.onKey = [ended](Recorder&, const KeyMsg& k) -> Cmd {
      if (k.isTyped("w")) {
        return [ended](const support::StopToken& stop) {
          support::waitForStop(stop);
          *ended = true;
          return Msg(Note{"late"});
        };
      }
      if (k.isTyped("p")) throw std::runtime_error("update failed");
      return quit();
    };
    const Outcome out = runOnTerminal(model, [&](TestTerminal& t) {
      t.type("w");
      ASSERT_TRUE(t.waitFor("notes: 0"));
      t.type(c.keys);
    });
    EXPECT_EQ(out.error, c.error);
    EXPECT_TRUE(*ended) << "the run returned before its task had ended";
    EXPECT_EQ(std::find(model.calls.begin(), model.calls.end(), "note late"), model.calls.end());
  }
}

TEST(ProgramRunTest, TimersFireInDeadlineOrderWhileACommandBlocks) {
  auto gate = std::make_shared<Gate>();
  Recorder model;
  model.onInit = [gate](Recorder&) {
    return batch({tick(std::chrono::milliseconds(80), [] { return Msg(Note{"later"}); }),
                  [gate] {
                    gate->wait();
                    return Msg(Note{"unblocked"});
                  },
                  tick(std::chrono::milliseconds(20), [] { return Msg(Note{"sooner"}); }),
                  tick(std::chrono::milliseconds(20), [] { return Msg(Note{"sooner, added after"}); })});
  };
  const Outcome out = runOnTerminal(model, [gate](TestTerminal& t) {
    ASSERT_TRUE(t.waitFor("notes: 3"));
    gate->open();
    ASSERT_TRUE(t.waitFor("notes: 4"));
    t.type("q");
  });
  EXPECT_EQ(out.error, std::nullopt);
  std::vector<std::string> notes;
  for (const std::string& call : model.calls)
    if (call.starts_with("note ")) notes.push_back(call);
  EXPECT_EQ(notes,
            (std::vector<std::string>{"note sooner", "note sooner, added after", "note later", "note unblocked"}));
}

TEST(ProgramRunTest, AnInputThatPollCannotWaitOnEndsTheRunInsteadOfBlockingInRead) {
  TestTerminal term(30, 5);
  // Its own descriptor of the terminal, closed under the running loop: then
  // poll() answers POLLNVAL for it, as macOS's does for /dev/tty.
  const int input = ::dup(term.terminal());
  Recorder model;
  model.onInit = [input](Recorder&) {
    return Cmd([input] {
      ::close(input);
      return Msg(Note{"closed"});
    });
  };
  const Result<void> ran = run(model, {input, term.terminal()});
  ASSERT_FALSE(ran.ok());
  EXPECT_EQ(ran.error().message(), "program was killed: error waiting for input: the terminal cannot be waited on");
}

TEST(ProgramRunTest, AnExceptionFromTheModelEndsTheRunAsAPanic) {
  const struct {
    const char* name;
    std::function<void(Recorder&)> arrange;
    const char* what;
    bool byKey = true;  ///< a key makes it throw
  } cases[] = {
      {"init", [](Recorder& m) { m.onInit = [](Recorder&) -> Cmd { throw std::runtime_error("init failed"); }; },
       "init failed", false},
      {"update",
       [](Recorder& m) {
         m.onKey = [](Recorder&, const KeyMsg&) -> Cmd { throw std::runtime_error("update failed"); };
       },
       "update failed"},
      {"view",
       [](Recorder& m) {
         m.onKey = [](Recorder& r, const KeyMsg&) {
           r.throwInView = true;
           return Cmd{};
         };
       },
       "view failed"},
      {"command",
       [](Recorder& m) {
         m.onKey = [](Recorder&, const KeyMsg&) -> Cmd {
           return []() -> Msg { throw std::logic_error("command failed"); };
         };
       },
       "command failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder model;
    c.arrange(model);
    const Outcome out = runOnTerminal(model, [&](TestTerminal& t) {
      if (c.byKey && t.waitFor("notes: 0")) t.type("k");
    });
    EXPECT_EQ(out.error, "program was killed: program experienced a panic");
    EXPECT_TRUE(out.modesRestored);
    EXPECT_TRUE(endsWith(
        out.output, std::string(kEnd) + "Caught panic:\r\n\r\n" + c.what + "\r\n\r\nRestoring terminal...\r\n\r\n"))
        << out.output;
  }
}

}  // namespace
}  // namespace tui
