// SPDX-License-Identifier: Apache-2.0
#include "machine/machine.h"

#include <cstdio>
#include <cstdlib>

#include "machine/character_rom.h"

namespace kv::machine {

namespace {

constexpr std::uint32_t kTextScreenBytes = kTextColumns * kTextRows * 2;
// The video BIOS ROM: 32 KiB at 0xC0000, read-only to the CPU.
constexpr std::uint32_t kVideoRomBytes = 0x8000;
// Keyboard buffer start and end pointers of the AT BIOS (offsets in 0x40).
constexpr std::uint32_t kBdaKeyboardBufferStart = kBiosDataArea + 0x80;
constexpr std::uint32_t kBdaKeyboardBufferEnd = kBiosDataArea + 0x82;
constexpr std::uint32_t kMemoryBytes = kConventionalBytes + kGuardBytes;

bool InGraphicsMode(const Memory& memory) {
  return IsGraphics(static_cast<VideoMode>(memory.bytes[kBiosDataArea + 0x49]));
}

bool InVideoWindow(std::uint32_t linear) {
  return linear >= kVideoWindow && linear < kVideoWindow + kPlaneBytes;
}

bool IsAdapterPort(std::uint16_t port) {
  // 0x3C0-0x3CF: attribute controller, sequencer, DAC, graphics controller;
  // 0x3DA: input status 1 (colour), whose read resets the attribute
  // controller's index/data flip-flop.
  return (port >= 0x3C0 && port <= 0x3CF) || port == 0x3DA;
}

}  // namespace

Machine::Machine() {
  keyboard.Reset();
  memory.SetWord(kBdaKeyboardBufferStart, kKeyboardStart);
  memory.SetWord(kBdaKeyboardBufferEnd, kKeyboardEnd);
  LoadCharacterRom(memory);
  video.SetMode(VideoMode::Text80x25);
}

std::uint8_t Machine::ReadByte(std::uint32_t linear) {
  if (linear >= kMemoryBytes) return 0xFF;  // nothing answers: the bus floats high
  if (InVideoWindow(linear) && InGraphicsMode(memory)) {
    return ega.CpuRead(static_cast<std::uint16_t>(linear - kVideoWindow));
  }
  return memory.bytes[linear];
}

void Machine::WriteByte(std::uint32_t linear, std::uint8_t value) {
  if (linear >= kMemoryBytes) return;
  if (InVideoWindow(linear) && InGraphicsMode(memory)) {
    ega.CpuWrite(static_cast<std::uint16_t>(linear - kVideoWindow), value);
    return;
  }
  if (linear >= kVideoRom && linear < kVideoRom + kVideoRomBytes) return;  // ROM
  if (linear >= kTextScreen && linear < kTextScreen + kTextScreenBytes) text_dirty = true;
  memory.bytes[linear] = value;
}

void Machine::PortWrite(std::uint16_t port, std::uint8_t value) {
  if (IsAdapterPort(port)) ega.PortWrite(port, value);
}

std::uint8_t Machine::PortRead(std::uint16_t port) {
  if (IsAdapterPort(port)) return ega.PortRead(port);
  return 0xFF;
}

// The interrupt vector table: vector n is the far pointer at 4 × n, offset
// word first.
FarPointer Machine::InterruptVector(std::uint8_t number) const {
  const std::uint32_t at = std::uint32_t{number} * 4;
  return FarPointer{memory.Word(at), memory.Word(at + 2)};
}

void Machine::SetInterruptVector(std::uint8_t number, FarPointer target) {
  const std::uint32_t at = std::uint32_t{number} * 4;
  memory.SetWord(at, target.offset);
  memory.SetWord(at + 2, target.segment);
}

void detail::NoMachineBound() {
  std::fputs("kvalitor: no machine is bound\n", stderr);
  std::abort();
}

}  // namespace kv::machine
