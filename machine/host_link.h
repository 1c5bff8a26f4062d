// SPDX-License-Identifier: Apache-2.0
// What the machine asks of the host that shows it: the program waits, and
// only the host knows how time passes and where keys come from.
#pragma once

#include <chrono>
#include <string_view>

namespace kv::machine {

class Machine;

// Thrown by the process-exit service and by a host that ends the run (a key
// script run out, a window closed); the host's run loop catches it.
struct ProcessExit {
  int code = 0;
};

class HostLink {
 public:
  virtual ~HostLink() = default;

  // The program blocks on an empty keyboard buffer: put at least one key
  // into it, or end the run by throwing ProcessExit.
  virtual void WaitForKey(Machine& machine) = 0;

  // The program polled the keyboard and found no key: show the frame and
  // wait for the next display refresh (a virtual clock moves one frame,
  // about 16.7 ms). A host may deliver keys here.
  virtual void IdlePoll(Machine& machine) = 0;

  // The program waits without reading keys (a virtual clock moves by the
  // delay).
  virtual void Sleep(Machine& machine, std::chrono::microseconds delay) = 0;

  // Everything the program writes to the console, in code page 866.
  virtual void ConsoleOutput(std::string_view /*cp866*/) {}

  // What the station could not do, for the operator beside the screen, in
  // code page 866: by default one line on the host's standard error.
  virtual void OperatorNote(std::string_view cp866);
};

}  // namespace kv::machine
