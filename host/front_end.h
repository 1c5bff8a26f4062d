// SPDX-License-Identifier: Apache-2.0
// A front end: where the PC's screen and keyboard are (a window, a
// terminal, or a key script with pictures on disk). It is the machine's
// host link for the run, with a start before the program and a finish
// after it however the program ended.
#pragma once

#include <memory>
#include <string>

#include "host/options.h"
#include "host/station_signals.h"
#include "machine/host_link.h"

namespace kv::host {

class FrontEnd : public machine::HostLink {
 public:
  // Before the program starts, the machine bound and its clock set: takes
  // over the screen and keyboard. Returns "" or why it cannot (the run then
  // ends with exit code 2).
  virtual std::string Start(machine::Machine& /*machine*/) { return {}; }
  // After the program has ended, also by an exception: gives the screen
  // and keyboard back. Called once, only after a successful Start.
  virtual void Finish(machine::Machine& /*machine*/) {}

  // A kiosk session starts the program again on this fresh machine: what
  // the last run showed is forgotten, and so are keys it did not take.
  virtual void Restart(machine::Machine& /*machine*/) {}
  // Whether the session is over whatever the program's exit code says: a
  // signal asked the station to end, the operator ended the session, or
  // the screen and keyboard have gone.
  virtual bool SessionEnded() const { return StationSignals::StopRequested(); }

  // The station's status changed (host/station_status.h); a front end that
  // reports it somewhere takes it here.
  virtual void StatusChanged(const std::string& /*json*/) {}

  // The run ended on a configuration fault: its text screen (UTF-8 rows,
  // each ended by LF) for the operator, who may not see the screen. By
  // default at once on the standard error.
  virtual void FaultScreen(const std::string& utf8);
  // Outside a kiosk session, after FaultScreen: a front end whose screen
  // would close with the run keeps showing it until the operator has read
  // it (a key or the window's close button).
  virtual void HoldFaultScreen(machine::Machine& /*machine*/) {}
};

using FrontEndFactory = std::unique_ptr<FrontEnd> (*)(const HostOptions& options);

// The window and terminal front ends are registered by the executable
// before RunHost (see main.cpp), so a program that links only the host core
// runs headless. Registering null removes a front end.
void RegisterFrontEnd(Display display, FrontEndFactory factory);
FrontEndFactory RegisteredFrontEnd(Display display);

// Made by host/window/ when SDL2 is built (KV_HAVE_WINDOW).
std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const HostOptions& options);
// Made by the terminal front end (host/terminal/terminal.h).
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(const HostOptions& options);

}  // namespace kv::host
