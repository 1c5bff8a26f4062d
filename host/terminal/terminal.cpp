// SPDX-License-Identifier: Apache-2.0
#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "host/display_timing.h"
#include "host/key_queue.h"
#include "host/operator_exit.h"
#include "host/station_signals.h"
#include "host/terminal/ansi_sequences.h"
#include "host/terminal/terminal_image.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_query.h"
#include "host/terminal/terminal_screen.h"
#include "machine/machine.h"
#include "machine/stop_request.h"

namespace kv::host {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

using common::kExitAbandoned;
constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;
// How long a lone Esc waits for the rest of a sequence.
constexpr milliseconds kEscapeDelay{40};
constexpr milliseconds kLongestWait{1000};
constexpr int kDefaultCellWidth = 10;
constexpr int kDefaultCellHeight = 20;

// The terminal as it was, for the crash handlers, which may use only
// async-signal-safe calls.
termios saved_terminal{};
volatile std::sig_atomic_t terminal_taken = 0;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_crash_actions[5] = {};

// Where the screen goes: the terminal of standard output opened once more,
// a file description of the station's own whose writes never block (the
// shell that shares standard output keeps its flags); standard output
// itself where that cannot be had.
volatile std::sig_atomic_t output = kOutput;

// Once the operator has asked the run to end, what the station still
// writes to the terminal has this long in all: a terminal that takes
// nothing, or takes it slowly (nobody reads it, or it is held up), is not
// waited for, and what it has not taken by then is dropped.
constexpr long long kOutputAfterStopMs = 1000;
// Monotonic milliseconds; 0 until the stop is first seen.
volatile long long output_deadline_ms = 0;

long long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// How long a write may wait for the terminal: -1 as long as it takes, else
// what is left of the time after a stop (0: not at all).
int OutputWaitMs() {
  if (!machine::StopRequested()) return -1;
  const long long now = MonotonicMs();
  if (output_deadline_ms == 0) output_deadline_ms = now + kOutputAfterStopMs;
  return static_cast<int>(std::max(0LL, output_deadline_ms - now));
}

// Async-signal-safe.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const int wait_ms = OutputWaitMs();
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_ms != 0) {
      // In slices, so that a stop asked meanwhile is seen.
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, wait_ms < 0 ? 100 : std::min(wait_ms, 100));
      continue;
    }
    return;
  }
}

void GiveTerminalBack() {
  if (!terminal_taken) return;
  terminal_taken = 0;
  // Waiting for the output to drain would wait for ever on a terminal
  // nobody reads: when the run is ended, what it still holds is dropped.
  const bool stopping = machine::StopRequested();
  if (stopping) tcflush(kOutput, TCOFLUSH);
  WriteAll(output, ansi::kGiveBackTerminal);
  tcsetattr(kInput, stopping ? TCSANOW : TCSAFLUSH, &saved_terminal);
  if (stopping) tcflush(kInput, TCIFLUSH);
}

void OpenOutput() {
  const int fd = open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (isatty(fd)) {
    output = fd;
  } else {
    close(fd);
  }
}

void OnCrash(int signal) {
  GiveTerminalBack();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

class TerminalFrontEnd : public FrontEnd {
 public:
  explicit TerminalFrontEnd(const HostOptions& options)
      : kiosk_(options.kiosk),
        exit_chord_(options.kiosk_exit),
        graphics_asked_(options.terminal_graphics) {}
  ~TerminalFrontEnd() override { Release(); }

  std::string Start(machine::Machine& machine) override;
  void Finish(machine::Machine& /*machine*/) override { Release(); }
  void WaitForKey(machine::Machine& machine) override;
  void IdlePoll(machine::Machine& machine) override;
  void Sleep(machine::Machine& machine, microseconds delay) override;
  void Restart(machine::Machine& machine) override;
  bool SessionEnded() const override {
    return lost_ || operator_ended_ || StationSignals::StopRequested();
  }
  // A standard error on the terminal would write into the picture: the
  // notes wait until the terminal is given back.
  void OperatorNote(std::string_view cp866) override {
    if (started_ && isatty(STDERR_FILENO)) {
      notes_.emplace_back(cp866);
    } else {
      FrontEnd::OperatorNote(cp866);
    }
  }
  void FaultScreen(const std::string& utf8) override {
    if (started_ && isatty(STDERR_FILENO)) {
      fault_screen_ = utf8;
    } else {
      FrontEnd::FaultScreen(utf8);
    }
  }

 private:
  [[noreturn]] void TerminalLost();
  // Finds out how the terminal shows pictures (see terminal_query.h).
  void AskTerminal();
  void TakeOperatorPresses();
  void Release();
  void TakeTerminal();
  void ReadSize();
  // Reads what the terminal has sent into the queue; true when a key is
  // queued.
  bool ReadInput();
  // Waits for input, a signal or the moment; handles what came. True when
  // a key is queued.
  bool WaitUntil(Clock::time_point until);
  void QueueDecoded();
  void HandleSignals();
  void Present(machine::Machine& machine);

  bool kiosk_ = false;
  std::optional<ExitChord> exit_chord_;  // the operator's, in a kiosk session
  TerminalGraphics graphics_asked_ = TerminalGraphics::Auto;
  TerminalGraphics graphics_ = TerminalGraphics::Blocks;
  TerminalAnswers answers_;
  bool started_ = false;
  bool lost_ = false;
  bool operator_ended_ = false;
  OperatorExit operator_exit_;
  std::unique_ptr<StationSignals> signals_;
  TerminalScreen screen_;
  TerminalKeyDecoder decoder_;
  std::vector<machine::KeyCode> keys_;  // decoded, not yet queued
  KeyQueue queue_;
  Clock::time_point last_input_ = Clock::now();
  Clock::time_point next_tick_ = Clock::now();
  std::string out_;
  std::vector<std::string> notes_;  // for the standard error, once the terminal is back
  std::string fault_screen_;        // the same
};

std::string TerminalFrontEnd::Start(machine::Machine& /*machine*/) {
  if (!isatty(kInput) || !isatty(kOutput)) {
    return "the terminal display needs a terminal on standard input and output "
           "(--display=headless --keys=FILE runs without one)";
  }
  if (tcgetattr(kInput, &saved_terminal) != 0) {
    return std::string("the terminal cannot be set up: ") + std::strerror(errno);
  }
  signals_ = std::make_unique<StationSignals>(OnHangup::Stop);
  for (int i = 0; i < 5; ++i) {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnCrash;
    sigaction(kCrashSignals[i], &action, &previous_crash_actions[i]);
  }
  started_ = true;
  output_deadline_ms = 0;
  OpenOutput();
  TakeTerminal();
  AskTerminal();
  ReadSize();
  next_tick_ = Clock::now();
  return {};
}

void TerminalFrontEnd::AskTerminal() {
  const bool multiplexer = InsideMultiplexer();
  if (graphics_asked_ == TerminalGraphics::Blocks ||
      (graphics_asked_ == TerminalGraphics::Auto && multiplexer)) {
    return;
  }
  WriteAll(output, kTerminalQuery);
  std::string bytes;
  std::string keys;
  const Clock::time_point until = Clock::now() + kLongestWait;
  while (!answers_.attributes_seen && Clock::now() < until) {
    pollfd input{kInput, POLLIN, 0};
    const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
    if (poll(&input, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(kInput, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    answers_ = ReadTerminalAnswers(bytes, keys);
  }
  graphics_ = ChooseTerminalGraphics(graphics_asked_, answers_, multiplexer);
  // Keys typed while the terminal answered are keys still.
  if (!keys.empty()) decoder_.Feed(keys, keys_);
  QueueDecoded();
  last_input_ = Clock::now();
}

void TerminalFrontEnd::TakeTerminal() {
  termios raw = saved_terminal;
  // Every key as it is typed, none of them a signal or flow control.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(kInput, TCSAFLUSH, &raw);
  terminal_taken = 1;
  WriteAll(output, ansi::kTakeTerminal);
  screen_.Invalidate();
}

void TerminalFrontEnd::Release() {
  if (!started_) return;
  started_ = false;
  if (terminal_taken && graphics_ == TerminalGraphics::Kitty) {
    std::string out;
    AppendKittyDeleteAll(out);
    WriteAll(output, out);
  }
  GiveTerminalBack();
  if (output != kOutput) close(output);
  output = kOutput;
  for (int i = 0; i < 5; ++i) sigaction(kCrashSignals[i], &previous_crash_actions[i], nullptr);
  signals_.reset();
  for (const std::string& note : notes_) FrontEnd::OperatorNote(note);
  notes_.clear();
  if (!fault_screen_.empty()) FrontEnd::FaultScreen(fault_screen_);
  fault_screen_.clear();
}

void TerminalFrontEnd::ReadSize() {
  winsize size{};
  if (ioctl(kOutput, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    screen_.SetSize(size.ws_col, size.ws_row);
  } else {
    size = {24, 80, 0, 0};
    screen_.SetSize(80, 24);
  }
  if (graphics_ == TerminalGraphics::Blocks) return;
  // The cell's pixels: from the terminal's size in pixels where it tells
  // it, else from its answer, else a common font's.
  int cell_width = size.ws_xpixel / size.ws_col;
  int cell_height = size.ws_ypixel / size.ws_row;
  if (cell_width <= 0 || cell_height <= 0) {
    cell_width = answers_.cell_width > 0 ? answers_.cell_width : kDefaultCellWidth;
    cell_height = answers_.cell_height > 0 ? answers_.cell_height : kDefaultCellHeight;
  }
  screen_.SetPixels(
      graphics_ == TerminalGraphics::Kitty ? ImageProtocol::Kitty : ImageProtocol::Sixel,
      cell_width, cell_height);
}

void TerminalFrontEnd::HandleSignals() {
  StationSignals::Drain();
  if (StationSignals::StopRequested()) throw machine::ProcessExit{kExitAbandoned};
  if (StationSignals::TakeContinue()) TakeTerminal();  // a stop may have changed it
  if (StationSignals::TakeResize()) ReadSize();
}

// The terminal has gone away: nobody can finish the test, nor sit the next.
void TerminalFrontEnd::TerminalLost() {
  lost_ = true;
  throw machine::ProcessExit{kExitAbandoned};
}

void TerminalFrontEnd::TakeOperatorPresses() {
  for (const TerminalKeyDecoder::ChordPress& press : decoder_.TakeChordPresses()) {
    if (kiosk_ && exit_chord_ && exit_chord_->Matches(press.key, press.modifiers) &&
        operator_exit_.Press(Clock::now())) {
      operator_ended_ = true;
      throw machine::ProcessExit{kExitOperatorEnded};
    }
  }
}

void TerminalFrontEnd::Restart(machine::Machine& /*machine*/) {
  keys_.clear();
  queue_.Clear();
  screen_.Invalidate();
}

void TerminalFrontEnd::QueueDecoded() {
  for (const machine::KeyCode key : keys_) queue_.Add(key);
  keys_.clear();
}

bool TerminalFrontEnd::ReadInput() {
  char buffer[256];
  for (;;) {
    const ssize_t n = read(kInput, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), keys_);
      last_input_ = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) TerminalLost();
    break;
  }
  if (decoder_.HasPending() && Clock::now() - last_input_ >= kEscapeDelay) decoder_.Flush(keys_);
  TakeOperatorPresses();
  QueueDecoded();
  return !queue_.Empty();
}

bool TerminalFrontEnd::WaitUntil(Clock::time_point until) {
  for (;;) {
    HandleSignals();
    const Clock::time_point now = Clock::now();
    Clock::time_point wake = until;
    if (decoder_.HasPending()) wake = std::min(wake, last_input_ + kEscapeDelay);
    if (now >= wake) return ReadInput();
    const auto wait = std::chrono::ceil<milliseconds>(wake - now);
    pollfd waits[2] = {{kInput, POLLIN, 0}, {StationSignals::WakeDescriptor(), POLLIN, 0}};
    const int ready = poll(waits, waits[1].fd >= 0 ? 2 : 1,
                           static_cast<int>(std::min(wait, kLongestWait).count()));
    if (ready > 0 && (waits[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (waits[0].revents & (POLLHUP | POLLERR) && !(waits[0].revents & POLLIN)) {
        TerminalLost();
      }
      if (ReadInput()) return true;
    }
    if (ready > 0 && (waits[1].revents & POLLIN)) {
      HandleSignals();
      return false;  // the caller redraws at once (after a resize, say)
    }
    if (Clock::now() >= until) return ReadInput();
  }
}

void TerminalFrontEnd::Present(machine::Machine& machine) {
  out_.clear();
  screen_.Render(machine, out_);
  if (!out_.empty()) WriteAll(output, out_);
}

// A look at the keyboard (see key_queue.h): one queued key enters.
void TerminalFrontEnd::WaitForKey(machine::Machine& machine) {
  for (;;) {
    HandleSignals();
    ReadInput();
    queue_.EnterOne(machine.keyboard);
    Present(machine);
    if (!machine.keyboard.Empty()) return;
    WaitUntil(Clock::now() + kLongestWait);
  }
}

void TerminalFrontEnd::IdlePoll(machine::Machine& machine) {
  HandleSignals();
  ReadInput();
  queue_.EnterOne(machine.keyboard);
  Present(machine);
  if (machine.keyboard.Empty()) {
    const Clock::time_point now = Clock::now();
    next_tick_ += kDisplayFrame;
    if (next_tick_ <= now || next_tick_ > now + 2 * kDisplayFrame) next_tick_ = now + kDisplayFrame;
    if (WaitUntil(next_tick_)) queue_.EnterOne(machine.keyboard);
  }
  if (machine.clock.kind() == machine::Clock::Kind::Virtual) machine.clock.Advance(kDisplayFrame);
}

// A pause: the program does not look, so every key enters as it comes.
void TerminalFrontEnd::Sleep(machine::Machine& machine, microseconds delay) {
  const Clock::time_point until = Clock::now() + delay;
  ReadInput();
  queue_.EnterAll(machine.keyboard);
  Present(machine);
  while (Clock::now() < until) {
    WaitUntil(until);
    queue_.EnterAll(machine.keyboard);
    Present(machine);
  }
  if (machine.clock.kind() == machine::Clock::Kind::Virtual) machine.clock.Advance(delay);
}

}  // namespace

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(const HostOptions& options) {
  return std::make_unique<TerminalFrontEnd>(options);
}

}  // namespace kv::host
