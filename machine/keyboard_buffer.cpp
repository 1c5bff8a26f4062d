// SPDX-License-Identifier: Apache-2.0
#include "machine/keyboard_buffer.h"

namespace kv::machine {

namespace {

std::uint16_t Pointer(const Memory& memory, std::uint16_t offset) {
  return memory.Word(kBiosDataArea + offset);
}

// The BIOS advances a pointer by one word slot and wraps it from the end of
// the buffer back to its start.
std::uint16_t Next(std::uint16_t pointer) {
  const std::uint16_t next = static_cast<std::uint16_t>(pointer + 2);
  return next >= kKeyboardEnd ? kKeyboardStart : next;
}

}  // namespace

void KeyboardBuffer::Reset() {
  memory_.SetWord(kBiosDataArea + kKeyboardHead, kKeyboardStart);
  memory_.SetWord(kBiosDataArea + kKeyboardTail, kKeyboardStart);
}

bool KeyboardBuffer::Empty() const {
  return Pointer(memory_, kKeyboardHead) == Pointer(memory_, kKeyboardTail);
}

int KeyboardBuffer::Count() const {
  constexpr int kBufferBytes = kKeyboardEnd - kKeyboardStart;
  const int head = Pointer(memory_, kKeyboardHead);
  const int tail = Pointer(memory_, kKeyboardTail);
  return ((tail - head) % kBufferBytes + kBufferBytes) % kBufferBytes / 2;
}

bool KeyboardBuffer::Push(KeyCode key) {
  const std::uint16_t tail = Pointer(memory_, kKeyboardTail);
  const std::uint16_t next = Next(tail);
  // The slot before the head stays free: a full buffer would look empty.
  if (next == Pointer(memory_, kKeyboardHead)) return false;
  memory_.SetWord(kBiosDataArea + tail, key);
  memory_.SetWord(kBiosDataArea + kKeyboardTail, next);
  return true;
}

KeyCode KeyboardBuffer::Peek() const {
  return memory_.Word(kBiosDataArea + Pointer(memory_, kKeyboardHead));
}

KeyCode KeyboardBuffer::Pop() {
  const std::uint16_t head = Pointer(memory_, kKeyboardHead);
  const KeyCode key = memory_.Word(kBiosDataArea + head);
  memory_.SetWord(kBiosDataArea + kKeyboardHead, Next(head));
  return key;
}

}  // namespace kv::machine
