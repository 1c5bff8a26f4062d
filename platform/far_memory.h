// SPDX-License-Identifier: Apache-2.0
// Direct access to the PC's memory and I/O ports, as the program's own
// code has it: far pointers, bytes and words, the adapter's ports and the
// interrupt vector table.
#pragma once

#include <cstdint>

#include "machine/memory.h"

namespace kv::platform {

using machine::FarPointer;

// Host address of plain memory (not the video window) at a far pointer.
std::uint8_t* HostPointer(FarPointer p);

// Byte access through the CPU: the video window goes through the adapter.
std::uint8_t PeekByte(FarPointer p);
void PokeByte(FarPointer p, std::uint8_t value);
std::uint16_t PeekWord(FarPointer p);

void PortOut(std::uint16_t port, std::uint8_t value);

FarPointer GetInterruptVector(std::uint8_t number);

}  // namespace kv::platform
