/*
 * Holds keys back and hands the oldest to the machine's empty keyboard; a key that Push refuses
 * stays first in line.
 */
#include "host/key_queue.h"

#include "machine/machine.h"

namespace kv::host {

bool KeyQueue::Add(machine::KeyCode key) {
  if (keys_.size() >= kCapacity) return false;
  keys_.push_back(key);
  return true;
}

bool KeyQueue::Deliver(machine::Machine& machine) {
  if (machine.keyboard.Empty() && !keys_.empty()) {
    if (machine.keyboard.Push(keys_.front())) keys_.pop_front();
  }
  return !machine.keyboard.Empty();
}

}  // namespace kv::host
