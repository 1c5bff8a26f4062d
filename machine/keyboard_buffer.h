// SPDX-License-Identifier: Apache-2.0
// The BIOS type-ahead buffer in the BIOS data area: head pointer at 0x41A,
// tail pointer at 0x41C (offsets from segment 0x40), 16 word slots from
// 0x41E to 0x43D. Head == tail means empty; a buffer holds 15 keys at most,
// since a full one would look empty.
#pragma once

#include <cstdint>

#include "machine/key_code.h"
#include "machine/memory.h"

namespace kv::machine {

inline constexpr std::uint16_t kKeyboardHead = 0x1A;  // offsets in segment 0x40
inline constexpr std::uint16_t kKeyboardTail = 0x1C;
inline constexpr std::uint16_t kKeyboardStart = 0x1E;
inline constexpr std::uint16_t kKeyboardEnd = 0x3E;  // one past the last slot

class KeyboardBuffer {
 public:
  explicit KeyboardBuffer(Memory& memory) : memory_(memory) {}

  void Reset();  // head = tail = 0x1E
  bool Empty() const;
  int Count() const;
  // As the keyboard interrupt stores a key: false (key lost) when full.
  bool Push(KeyCode key);
  KeyCode Peek() const;  // requires !Empty()
  KeyCode Pop();         // requires !Empty()

 private:
  Memory& memory_;
};

}  // namespace kv::machine
