// SPDX-License-Identifier: Apache-2.0
#include "host/key_queue.h"

namespace kv::host {

// With 256 keys waiting the new one is refused; the older keys keep their places.
bool KeyQueue::Add(machine::KeyCode key) {
  if (keys_.size() >= kCapacity) return false;
  keys_.push_back(key);
  return true;
}

bool KeyQueue::EnterOne(machine::KeyboardBuffer& buffer) {
  if (keys_.empty()) return false;
  const machine::KeyCode key = keys_.front();
  keys_.pop_front();
  buffer.Push(key);
  return true;
}

void KeyQueue::EnterAll(machine::KeyboardBuffer& buffer) {
  // Oldest first, so the buffer's room goes to the keys that came first.
  for (const machine::KeyCode key : keys_) buffer.Push(key);
  keys_.clear();
}

}  // namespace kv::host
