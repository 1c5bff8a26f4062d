// A session on one machine: binds it, so that the platform services act on
// it, and puts every service back to its start (ResetServices) when it
// begins and again when it ends, so no open file, memory block or graphics
// state outlives it. The machine is set up (clock, host link, pool size)
// before the session begins and outlives it. One session at a time: the end
// of a session leaves no machine bound.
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
};

}  // namespace kv::platform
