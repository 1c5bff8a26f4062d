// Keys the host has seen but the PC's keyboard buffer has not yet got.
// They enter the buffer one at a time, when the program waits for input
// and the buffer is empty, as the keys of a person typing do: a burst from
// the host (a paste, auto-repeat, a terminal's whole write) reaches the
// program as separate keystrokes instead of overwhelming a buffer the
// program resets when it puts a key back. Fifteen keys wait at most, as
// many as the BIOS buffer holds; more are lost, as on the PC.
#pragma once

#include <cstddef>
#include <deque>

#include "machine/key_code.h"

namespace kv::machine {
class Machine;
}

namespace kv::host {

class KeyQueue {
 public:
  static constexpr std::size_t kCapacity = 15;

  // False when the queue is full and the key was lost.
  bool Add(machine::KeyCode key);
  // Puts the oldest key into the machine's buffer when that is empty; true
  // when the buffer holds a key afterwards.
  bool Deliver(machine::Machine& machine);
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }

 private:
  std::deque<machine::KeyCode> keys_;
};

}  // namespace kv::host
