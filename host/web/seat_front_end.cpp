// SPDX-License-Identifier: Apache-2.0
#include "host/web/seat_front_end.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "common/exit_status.h"
#include "host/display_timing.h"
#include "machine/host_link.h"
#include "machine/machine.h"

namespace kv::host {

namespace {

using common::kExitAbandoned;
// poll takes whole milliseconds, so the fraction is cut off: a frame of 1/60 s, about 16.67 ms,
// waits 16.
constexpr int kFrameMs =
    static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kDisplayFrame).count());

}  // namespace

SeatFrontEnd::SeatFrontEnd(int channel_fd) : fd_(channel_fd) {}

// The object owns the descriptor it was given; a negative one is left alone.
SeatFrontEnd::~SeatFrontEnd() {
  if (fd_ >= 0) ::close(fd_);
}

std::string SeatFrontEnd::Start(machine::Machine& machine) {
  signals_ = std::make_unique<StationSignals>(OnHangup::Stop);
  started_ = Clock::now();
  SendScreen(machine);
  return {};
}

void SeatFrontEnd::Finish(machine::Machine& machine) {
  if (!lost_) SendScreen(machine);
  signals_.reset();
}

void SeatFrontEnd::Restart(machine::Machine& /*machine*/) {
  keys_.Clear();
  changes_.Invalidate();
}

void SeatFrontEnd::StatusChanged(const std::string& json) {
  Send(std::string(1, seat::kStatus) + json);
}

bool SeatFrontEnd::SessionEnded() const {
  return lost_ || StationSignals::StopRequested();
}

void SeatFrontEnd::EndIfGone() const {
  if (SessionEnded()) throw machine::ProcessExit{kExitAbandoned};
}

// A failed send throws nothing: it sets lost_, later sends return at once, and the run ends at the
// next EndIfGone. MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would by
// default kill the process.
void SeatFrontEnd::Send(const std::string& packet) {
  if (lost_) return;
  for (;;) {
    const ssize_t n = ::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL);
    if (n >= 0) return;
    if (errno == EINTR) continue;
    lost_ = true;
    return;
  }
}

void SeatFrontEnd::SendScreen(machine::Machine& machine) {
  const bool cursor_on = (Clock::now() - started_) / kCursorBlinkHalfPeriod % 2 == 0;
  const ScreenUpdate& update = changes_.Collect(machine, cursor_on);
  // A width of 0 means no update has been applied yet, so the first screen goes through even when
  // no change is reported.
  if (update.spans.empty() && !update.whole && screen_.width() != 0) return;
  for (const std::string& packet :
       screen_.Update(changes_.frame(), machine::IndexColours(machine), update)) {
    Send(packet);
  }
}

void SeatFrontEnd::Receive(int timeout_ms) {
  // The second descriptor lets a signal end the wait, so a stop request is noticed before the
  // timeout.
  pollfd fds[2] = {{fd_, POLLIN, 0}, {StationSignals::WakeDescriptor(), POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeout_ms);
  if (ready <= 0) return;
  if (fds[1].revents != 0) StationSignals::Drain();
  if (fds[0].revents == 0) return;
  // One wake may stand for several packets, so they are read until the socket has none left;
  // MSG_DONTWAIT makes that last read return EAGAIN instead of blocking.
  for (;;) {
    char packet[64] = {};
    const ssize_t n = ::recv(fd_, packet, sizeof packet, MSG_DONTWAIT);
    if (n == 0) {
      lost_ = true;  // the server has gone
      return;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) lost_ = true;
      return;
    }
    const std::string_view bytes(packet, static_cast<std::size_t>(n));
    if (const auto key = seat::KeyOfPacket(bytes)) {
      keys_.Add(*key);
    } else if (bytes == std::string_view(&seat::kWholeScreen, 1)) {
      changes_.Invalidate();
    }
  }
}

void SeatFrontEnd::WaitForKey(machine::Machine& machine) {
  for (;;) {
    EndIfGone();
    if (keys_.EnterOne(machine.keyboard)) return;
    SendScreen(machine);
    const auto now = Clock::now() - started_;
    // The time left is cut to whole milliseconds, so one is added: 120.4 ms left waits 121.
    // Without it the wait would end just before the blink, then repeat with a timeout of 0 until
    // the phase changed.
    const auto to_blink = kCursorBlinkHalfPeriod - now % kCursorBlinkHalfPeriod;
    Receive(
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(to_blink).count()) +
        1);
  }
}

void SeatFrontEnd::IdlePoll(machine::Machine& machine) {
  EndIfGone();
  SendScreen(machine);
  Receive(kFrameMs);
  if (machine.clock.kind() == machine::Clock::Kind::Virtual) {
    machine.clock.Advance(kDisplayFrame);
  }
  // Receive may just have found the server gone or been woken by a stop signal; checking again
  // ends the run before the program gets another key.
  EndIfGone();
  keys_.EnterOne(machine.keyboard);
}

void SeatFrontEnd::Sleep(machine::Machine& machine, std::chrono::microseconds delay) {
  SendScreen(machine);
  const auto end = Clock::now() + delay;
  for (;;) {
    EndIfGone();
    // The end is fixed, so packets that cut a wait short don't shorten the pause. Less than 1 ms
    // left counts as 0 and ends it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    Receive(static_cast<int>(left.count()));
  }
  if (machine.clock.kind() == machine::Clock::Kind::Virtual) machine.clock.Advance(delay);
  // Keys typed during the pause are in the buffer when it ends, as the
  // keyboard interrupt would have put them there; the 16th is lost.
  keys_.EnterAll(machine.keyboard);
}

std::unique_ptr<FrontEnd> MakeSeatFrontEnd(const HostOptions& options) {
  return std::make_unique<SeatFrontEnd>(options.seat_channel_fd);
}

}  // namespace kv::host
