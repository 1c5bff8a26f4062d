// SPDX-License-Identifier: Apache-2.0
#include "platform/far_memory.h"

#include "machine/machine.h"

namespace kv::platform {

std::uint8_t* HostPointer(FarPointer p) {
  return machine::Bound().HostPointer(p.Linear());
}

std::uint8_t PeekByte(FarPointer p) {
  return machine::Bound().ReadByte(p.Linear());
}

void PokeByte(FarPointer p, std::uint8_t value) {
  machine::Bound().WriteByte(p.Linear(), value);
}

// A word is two byte accesses, low byte first, as the 8088's bus makes it.
std::uint16_t PeekWord(FarPointer p) {
  machine::Machine& pc = machine::Bound();
  // The high byte is taken at linear + 1, so a word at offset 0xFFFF runs on past its segment
  // instead of wrapping to offset 0.
  const std::uint32_t linear = p.Linear();
  return static_cast<std::uint16_t>(pc.ReadByte(linear) | (pc.ReadByte(linear + 1) << 8));
}

void PortOut(std::uint16_t port, std::uint8_t value) {
  machine::Bound().PortWrite(port, value);
}

FarPointer GetInterruptVector(std::uint8_t number) {
  return machine::Bound().InterruptVector(number);
}

}  // namespace kv::platform
