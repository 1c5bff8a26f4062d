// SPDX-License-Identifier: Apache-2.0
// A seat of the class server: the station of one browser, in a process of
// its own, its screen and keyboard a socket to the server (seat_channel.h).
// The server starts it as `kvalitor --display=seat --seat-channel=FD ...`.
//
// Keys enter the BIOS buffer as key_queue.h says: one per look while the
// program polls or waits for a key, as they come during a pause.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "host/front_end.h"
#include "host/key_queue.h"
#include "host/screen_changes.h"
#include "host/station_signals.h"
#include "host/web/seat_channel.h"

namespace kv::host {

class SeatFrontEnd : public FrontEnd {
 public:
  explicit SeatFrontEnd(int channel_fd);
  ~SeatFrontEnd() override;

  std::string Start(machine::Machine& machine) override;
  void Finish(machine::Machine& machine) override;
  void WaitForKey(machine::Machine& machine) override;
  void IdlePoll(machine::Machine& machine) override;
  void Sleep(machine::Machine& machine, std::chrono::microseconds delay) override;
  void Restart(machine::Machine& machine) override;
  bool SessionEnded() const override;
  void StatusChanged(const std::string& json) override;
  // The seat's screen is in the browsers and on the monitor page.
  void FaultScreen(const std::string& /*utf8*/) override {}

 private:
  using Clock = std::chrono::steady_clock;

  void SendScreen(machine::Machine& machine);
  void Send(const std::string& packet);
  // Takes what the server sent within the time (negative: until something
  // arrives or a signal); keys join the queue.
  void Receive(int timeout_ms);
  void EndIfGone() const;

  int fd_ = -1;
  bool lost_ = false;
  std::unique_ptr<StationSignals> signals_;
  ScreenChanges changes_;
  seat::IndexedScreen screen_;
  KeyQueue keys_;
  Clock::time_point started_{};
};

std::unique_ptr<FrontEnd> MakeSeatFrontEnd(const HostOptions& options);

}  // namespace kv::host
