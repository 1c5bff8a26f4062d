// SPDX-License-Identifier: Apache-2.0
// The keys a front end has taken from its keyboard and the PC's keyboard
// has not yet delivered. A keyboard sends keys one after another, and the
// program reads each long before the next comes; a host gets keys together
// (a paste, a card reader, a terminal's burst of bytes). So a key that
// comes while the program waits for a key or polls for one enters the
// BIOS buffer one per look: when the program finds the buffer empty, the
// next queued key enters it. During a pause, when the program does not
// look at the keyboard, every key enters the buffer as it comes, as the
// keyboard interrupt puts it there (15 at most, the rest lost).
#pragma once

#include <cstddef>
#include <deque>

#include "machine/key_code.h"
#include "machine/keyboard_buffer.h"

namespace kv::host {

class KeyQueue {
 public:
  static constexpr std::size_t kCapacity = 256;

  // False when the queue is full: the key is lost.
  bool Add(machine::KeyCode key);
  // The program looked and found the buffer empty: the next key enters it.
  // False when none is queued.
  bool EnterOne(machine::KeyboardBuffer& buffer);
  // A pause: every queued key enters the buffer; what does not fit is lost.
  void EnterAll(machine::KeyboardBuffer& buffer);

  bool Empty() const { return keys_.empty(); }
  std::size_t Size() const { return keys_.size(); }
  void Clear() { keys_.clear(); }

 private:
  std::deque<machine::KeyCode> keys_;
};

}  // namespace kv::host
