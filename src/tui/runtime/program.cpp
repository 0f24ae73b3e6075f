#include "tui/runtime/program.h"

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define DROVIX_HAS_BACKTRACE 1
#endif
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <variant>
#include <vector>

#include "support/errno_text.h"
#include "tui/runtime/command_runner.h"
#include "tui/runtime/frame_interval.h"
#include "tui/runtime/input_parser.h"
#include "tui/runtime/key.h"
#include "tui/runtime/message_queue.h"
#include "tui/runtime/renderer.h"
#include "tui/runtime/signal_watch.h"
#include "tui/runtime/terminal.h"
#include "tui/runtime/timer_queue.h"

namespace tui {
namespace {

using Clock = std::chrono::steady_clock;

/// Hide the cursor; bracketed paste on.
constexpr std::string_view kStartModes = "\x1b[?25l\x1b[?2004h";
/// Bracketed paste off, every mouse mode off, cursor shown.
constexpr std::string_view kEndModes = "\x1b[?2004l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?25h";

/// An exception that escaped the program's own code: its description and the
/// stack of the thread that caught it.
struct Panic {
  std::string what;
  std::vector<void*> stack;
};

/// Describes the exception being handled; call only inside a catch block.
Panic caughtPanic() {
  Panic p;
  try {
    throw;
  } catch (const std::exception& e) {
    p.what = e.what();
  } catch (...) {
    p.what = "unknown exception";
  }
#ifdef DROVIX_HAS_BACKTRACE
  void* frames[64];
  const int n = backtrace(frames, static_cast<int>(std::size(frames)));
  p.stack.assign(frames, frames + n);
#endif
  return p;
}

/// One callable of several lambdas, for std::visit.
template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

/// The message a task's thread sends when its task threw.
struct CommandPanicMsg {
  Panic panic;
};

/// The wait for the rest of a key cut by read number `read` is over.
struct KeyRestWaitMsg {
  std::uint64_t read;
};

class Program {
 public:
  Program(Model& model, Terminal& terminal, std::shared_ptr<MessageQueue> queue, SignalWatch& signals,
          std::chrono::milliseconds keyRestWait)
      : model_(model),
        terminal_(terminal),
        queue_(std::move(queue)),
        signals_(signals),
        keyRestWait_(keyRestWait),
        // A message that comes after the end is dropped at once by the closed queue.
        runner_([queue = queue_](Msg msg) { queue->send(std::move(msg)); }) {}

  Result<void> run();

 private:
  enum class Ending { kNone, kQuit, kInterrupt, kPanic, kError };

  void loop();
  void start(Cmd cmd);
  void update(const Msg& msg);
  void handle(Msg msg);
  void draw();
  void readInput();
  void handleKeys(const std::vector<KeyMsg>& keys);
  void endKeyRestWait(std::uint64_t read);
  void handleSignals();
  void suspend();
  void takeMessages();
  void fireTimers();
  int pollTimeout() const;
  void skipPastTicks(Clock::time_point now);
  Clock::time_point onFrameGrid(Clock::time_point due, Clock::time_point now) const;

  Model& model_;
  Terminal& terminal_;
  const std::shared_ptr<MessageQueue> queue_;
  SignalWatch& signals_;
  const std::chrono::milliseconds keyRestWait_;
  CommandRunner runner_;
  TimerQueue timers_;
  Renderer renderer_;
  InputParser parser_;
  std::uint64_t reads_ = 0;  ///< reads of the input so far
  std::string frame_;
  bool dirty_ = false;
  bool inputOpen_ = true;
  Clock::time_point nextTick_;
  Ending ending_ = Ending::kNone;
  std::string error_;
  Panic panic_;
};

Result<void> Program::run() {
  terminal_.write(kStartModes);
  try {
    Cmd first = model_.init();
    const WindowSizeMsg size = terminal_.size();
    renderer_.resize(size.width, size.height);
    frame_ = model_.view();
    terminal_.write(renderer_.render(frame_));
    nextTick_ = Clock::now() + kFrameInterval;
    start(std::move(first));
    update(size);
    loop();
    if (ending_ == Ending::kQuit) terminal_.write(renderer_.render(model_.view()));
  } catch (...) {
    panic_ = caughtPanic();
    ending_ = Ending::kPanic;
  }
  // Whatever ended the run, the tasks are asked to stop at once (an upload
  // closes its connection) and waited for once the terminal is handed back.
  queue_->close();
  runner_.requestStop();
  terminal_.write(kEraseLine);
  terminal_.write(kEndModes);
  terminal_.restoreModes();
  runner_.stop();
  switch (ending_) {
    case Ending::kQuit: return {};
    case Ending::kInterrupt: return Error{"program was killed: program was interrupted"};
    case Ending::kPanic:
      // Written after the terminal is restored, so that line feeds return the carriage.
      terminal_.write("Caught panic:\n\n" + panic_.what + "\n\nRestoring terminal...\n\n");
#ifdef DROVIX_HAS_BACKTRACE
      backtrace_symbols_fd(panic_.stack.data(), static_cast<int>(panic_.stack.size()), STDERR_FILENO);
#endif
      return Error{"program was killed: program experienced a panic"};
    case Ending::kError:
    case Ending::kNone: break;
  }
  return Error{error_};
}

void Program::loop() {
  while (ending_ == Ending::kNone) {
    pollfd fds[3] = {{signals_.fd(), POLLIN, 0}, {queue_->wakeFd(), POLLIN, 0}, {terminal_.input(), POLLIN, 0}};
    const nfds_t count = inputOpen_ ? 3 : 2;
    if (poll(fds, count, pollTimeout()) < 0 && errno != EINTR && errno != EAGAIN) {
      ending_ = Ending::kError;
      error_ = "program was killed: error waiting for input: " + support::errnoText(errno);
      return;
    }
    fireTimers();
    if (ending_ != Ending::kNone) return;
    if (dirty_ && Clock::now() >= nextTick_) draw();
    if (fds[0].revents & POLLIN) handleSignals();
    if (ending_ == Ending::kNone && inputOpen_ && (fds[2].revents & (POLLNVAL | POLLERR))) {
      // A device poll() cannot wait on (macOS's /dev/tty): a read would
      // block until a key came, and the screen would freeze till then.
      ending_ = Ending::kError;
      error_ = "program was killed: error waiting for input: the terminal cannot be waited on";
      return;
    }
    if (ending_ == Ending::kNone && inputOpen_ && fds[2].revents) readInput();
    if (ending_ == Ending::kNone && (fds[1].revents & POLLIN)) takeMessages();
  }
}

/// Until the next frame when there is something new to draw, or the next
/// timer; idle, without either, the loop sleeps until something happens.
int Program::pollTimeout() const {
  std::optional<Clock::time_point> wake = timers_.next();
  if (dirty_ && (!wake || nextTick_ < *wake)) wake = nextTick_;
  if (!wake) return -1;
  const auto left = *wake - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

/// Hands the loop the message of each timer whose deadline has passed.
void Program::fireTimers() {
  const Clock::time_point now = Clock::now();
  while (ending_ == Ending::kNone) {
    std::optional<std::function<Msg()>> fire = timers_.takeDue(now);
    if (!fire) return;
    Msg msg;
    try {
      msg = (*fire)();
    } catch (...) {
      msg = CommandPanicMsg{caughtPanic()};
    }
    if (msg.has_value()) handle(std::move(msg));
  }
}

/// Moves the next tick to the first point of the frame grid after `now`, so
/// that frames never come closer together than the frame interval.
void Program::skipPastTicks(Clock::time_point now) {
  if (nextTick_ > now) return;
  nextTick_ += ((now - nextTick_) / kFrameInterval + 1) * kFrameInterval;
}

/// The point of the frame grid nearest to `due`, and after `now`: a frame
/// is drawn there, right after the timer's message is handled.
Clock::time_point Program::onFrameGrid(Clock::time_point due, Clock::time_point now) const {
  const auto frames = std::llround(std::chrono::duration<double>(due - nextTick_) / kFrameInterval);
  Clock::time_point point = nextTick_ + frames * kFrameInterval;
  while (point <= now) point += kFrameInterval;
  return point;
}

void Program::draw() {
  terminal_.write(renderer_.render(frame_));
  dirty_ = false;
  skipPastTicks(Clock::now());
}

/// Timers, batches and quit are the loop's own business; only a task, which
/// may block, goes to a thread.
void Program::start(Cmd cmd) {
  std::visit(Overloaded{
                 [](std::monostate) {},
                 [&](QuitCommand) { ending_ = Ending::kQuit; },
                 [&](BatchCommand& batch) {
                   for (Cmd& each : batch.cmds) start(std::move(each));
                 },
                 [&](TimerCommand& timer) {
                   const Clock::time_point now = Clock::now();
                   const Clock::time_point due = now + timer.duration;
                   timers_.add(timer.onFrameGrid ? onFrameGrid(due, now) : due, std::move(timer.fire));
                 },
                 [&](TaskCommand& task) {
                   runner_.run(TaskCommand{[run = std::move(task.run)](const support::StopToken& stop) -> Msg {
                     try {
                       return run(stop);
                     } catch (...) {
                       return CommandPanicMsg{caughtPanic()};
                     }
                   }});
                 },
             },
             cmd.kind());
}

void Program::update(const Msg& msg) {
  Cmd cmd = model_.update(msg);
  start(std::move(cmd));
  frame_ = model_.view();
  if (!dirty_) skipPastTicks(Clock::now());
  dirty_ = true;
}

void Program::handle(Msg msg) {
  if (auto* panic = std::any_cast<CommandPanicMsg>(&msg)) {
    panic_ = std::move(panic->panic);
    ending_ = Ending::kPanic;
  } else if (const auto* wait = std::any_cast<KeyRestWaitMsg>(&msg)) {
    endKeyRestWait(wait->read);
  } else {
    update(msg);
  }
}

void Program::readInput() {
  char buf[4096];
  const ssize_t n = read(terminal_.input(), buf, sizeof buf);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    ending_ = Ending::kError;
    error_ = "program was killed: error reading input: " + support::errnoText(errno);
    return;
  }
  ++reads_;
  if (n == 0) {  // end of input: no more keys, the program goes on
    inputOpen_ = false;
    handleKeys(parser_.flush());  // the rest of a cut key will never come
    return;
  }
  handleKeys(parser_.feed(std::string_view(buf, static_cast<size_t>(n))));
  if (ending_ == Ending::kNone && parser_.holdsIncompleteKey()) {
    timers_.add(Clock::now() + keyRestWait_, [read = reads_] { return Msg(KeyRestWaitMsg{read}); });
  }
}

/// Hands the keys to the model in turn; those after a quit are dropped, as later messages are.
void Program::handleKeys(const std::vector<KeyMsg>& keys) {
  for (const KeyMsg& key : keys) {
    if (ending_ != Ending::kNone) return;
    update(key);
  }
}

/// Takes the key that read number `read` left cut as it stands, unless a
/// later read came, or bytes wait to be read: a loop late to wake reads
/// them first, as their key's rest.
void Program::endKeyRestWait(std::uint64_t read) {
  if (read != reads_ || !inputOpen_) return;
  pollfd input = {terminal_.input(), POLLIN, 0};
  if (poll(&input, 1, 0) > 0 && (input.revents & (POLLIN | POLLHUP))) return;
  handleKeys(parser_.flush());
}

void Program::handleSignals() {
  for (const int sig : signals_.take()) {
    switch (sig) {
      case SIGINT: ending_ = Ending::kInterrupt; return;
      // A hang-up ends the run like a terminate request: the terminal's modes
      // are put back for whoever holds it next.
      case SIGTERM:
      case SIGHUP: ending_ = Ending::kQuit; return;
      case SIGTSTP:
        suspend();
        if (ending_ != Ending::kNone) return;
        break;
      case SIGWINCH: {
        const WindowSizeMsg size = terminal_.size();
        renderer_.resize(size.width, size.height);
        update(size);
        break;
      }
      default:  // the watch catches no other
        break;
    }
  }
}

/// Job control's stop (kill -TSTP; Ctrl+Z is a key inside the screen): the
/// terminal is handed back as a quit leaves it, and once the process is
/// continued, taken again and the frame drawn whole below what the shell
/// wrote meanwhile.
void Program::suspend() {
  terminal_.write("\r\n");
  terminal_.write(kEndModes);
  terminal_.restoreModes();
  signals_.stopProcess();
  if (Result<void> raw = terminal_.enterRawMode(); !raw.ok()) {
    ending_ = Ending::kError;
    error_ = "program was killed: " + raw.error().message();
    return;
  }
  terminal_.write(kStartModes);
  renderer_.startOver();
  draw();
}

void Program::takeMessages() {
  queue_->clearWake();
  while (ending_ == Ending::kNone) {
    std::optional<Msg> msg = queue_->tryTake();
    if (!msg) return;
    handle(std::move(*msg));
  }
}

}  // namespace

Result<void> run(Model& model, const Options& options) {
  Terminal terminal;
  if (Result<void> opened = terminal.open(options.input, options.output); !opened.ok()) return opened;
  const Result<std::shared_ptr<MessageQueue>> queue = MessageQueue::create();
  if (!queue.ok()) return Error{queue.error()};
  const Result<std::unique_ptr<SignalWatch>> signals = SignalWatch::start();
  if (!signals.ok()) return Error{signals.error()};
  if (Result<void> raw = terminal.enterRawMode(); !raw.ok()) return raw;
  return Program(model, terminal, *queue, **signals, options.keyRestWait).run();
}

}  // namespace tui
