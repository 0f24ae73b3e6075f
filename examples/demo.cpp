// A small program on the runtime, for trying it by hand and for the
// end-to-end tests, which drive it through a pseudo-terminal.
//
// Keys: "+" counts up; "t" counts up from a timer, "b" twice from a batch;
// "w" starts a task that sleeps for an hour unless the run ends first; "p"
// throws in update, "x" throws in a task; "q", ctrl+c or esc quit.

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "support/stop_token.h"
#include "tui/runtime/command.h"
#include "tui/runtime/key.h"
#include "tui/runtime/program.h"

namespace {

struct CountMsg {};

tui::Cmd countLater() {
  return tui::tick(std::chrono::milliseconds(1), [] { return tui::Msg(CountMsg{}); });
}

/// Counts up after an hour, unless the run ends first and stops it.
tui::Cmd countInAnHour() {
  return [](const support::StopToken& stop) {
    support::waitForStop(stop, std::chrono::hours(1));
    return tui::Msg(CountMsg{});
  };
}

class Demo : public tui::Model {
 public:
  tui::Cmd init() override {
    status_ = "ready";
    return {};
  }

  tui::Cmd update(const tui::Msg& msg) override {
    if (std::any_cast<CountMsg>(&msg)) {
      ++count_;
    } else if (const auto* size = std::any_cast<tui::WindowSizeMsg>(&msg)) {
      size_ = std::to_string(size->width) + "x" + std::to_string(size->height);
    } else if (const auto* key = std::any_cast<tui::KeyMsg>(&msg)) {
      return onKey(*key);
    }
    return {};
  }

  std::string view() const override {
    return "demo " + status_ + "\ncount: " + std::to_string(count_) + "\nsize: " + size_ + "\nlast key: " + lastKey_ +
           "\n(q to quit)";
  }

  int count() const { return count_; }

 private:
  tui::Cmd onKey(const tui::KeyMsg& key) {
    lastKey_ = key.paste ? "paste " + std::to_string(key.runes.size()) + " bytes" : key.name();
    // Ctrl+C and Esc quit with Alt held or not.
    if (key.isTyped("q") || key.kind == tui::KeyKind::kCtrlC || key.kind == tui::KeyKind::kEsc) return tui::quit();
    if (key.isTyped("+")) ++count_;
    if (key.isTyped("t")) return countLater();
    if (key.isTyped("b")) return tui::batch({countLater(), countLater()});
    if (key.isTyped("w")) return countInAnHour();
    if (key.isTyped("p")) throw std::runtime_error("demo failure in update");
    if (key.isTyped("x")) return []() -> tui::Msg { throw std::runtime_error("demo failure in a command"); };
    return {};
  }

  std::string status_ = "starting";
  std::string size_ = "unknown";
  std::string lastKey_ = "none";
  int count_ = 0;
};

}  // namespace

int main() {
  Demo demo;
  const tui::Result<void> ran = tui::run(demo);
  if (ran.ok()) {
    std::printf("final count: %d\n", demo.count());
  } else {
    std::printf("error: %s\n", ran.error().message().c_str());
  }
  // The run has stopped its tasks and waited for them: main returns as any program's.
  return ran.ok() ? 0 : 1;
}
