// SPDX-License-Identifier: Apache-2.0
// A session on one machine: binds it, so that the platform services act on
// it, and puts every service back to its start (ResetServices) when it
// begins and again when it ends, so no open file, memory block or graphics
// state outlives it. The machine is set up (clock, host link, pool size)
// before the session begins and outlives it. A session begun while another
// is open takes the services over (a kiosk's next run on a fresh machine):
// the earlier one's end then leaves them alone. The end of the session that
// holds the services leaves no machine bound.
#pragma once

namespace kv::machine {
class Machine;
}

namespace kv::platform {

class Session {
 public:
  explicit Session(machine::Machine& machine);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  machine::Machine* machine_ = nullptr;
};

}  // namespace kv::platform
