// SPDX-License-Identifier: Apache-2.0
// One emulated PC: memory, BIOS data area and keyboard buffer, text screen,
// EGA/VGA adapter, clock and printer port. The platform services act on the
// machine that is bound; a test binds a fresh one in one line.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/clock.h"
#include "machine/ega_adapter.h"
#include "machine/host_link.h"
#include "machine/keyboard_buffer.h"
#include "machine/memory.h"
#include "machine/printer_port.h"
#include "machine/video_bios.h"

namespace kv::machine {

class Machine {
 public:
  // Power-on: memory cleared, BIOS data area set up (keyboard buffer empty,
  // text mode 3), character tables in the video ROM area.
  Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // CPU access to the first megabyte: the window 0xA0000-0xAFFFF goes
  // through the adapter in graphics modes.
  std::uint8_t ReadByte(std::uint32_t linear);
  void WriteByte(std::uint32_t linear, std::uint8_t value);
  std::uint8_t* HostPointer(std::uint32_t linear) { return &memory.bytes[linear]; }

  // I/O ports: 0x3C0-0x3CF and input status 0x3DA reach the adapter;
  // others read 0xFF.
  void PortWrite(std::uint16_t port, std::uint8_t value);
  std::uint8_t PortRead(std::uint16_t port);

  FarPointer InterruptVector(std::uint8_t number) const;
  void SetInterruptVector(std::uint8_t number, FarPointer target);

  // Free conventional memory offered to the program's blocks (the DOS
  // memory pool), in KiB; set by the host before the program starts.
  std::uint32_t pool_kib = 560;

  Memory memory;
  KeyboardBuffer keyboard{memory};
  EgaAdapter ega;
  VideoBios video{*this};
  Clock clock;
  PrinterPort printer;
  HostLink* host = nullptr;  // not owned; none: waits do nothing

  // Text cells written since the host last showed a frame.
  bool text_dirty = true;
};

// The machine that the platform services act on. Inline: every service
// call asks for it, many times per pixel drawn.
namespace detail {
inline Machine* bound_machine = nullptr;
[[noreturn]] void NoMachineBound();
}  // namespace detail

inline Machine& Bound() {
  if (detail::bound_machine == nullptr) [[unlikely]]
    detail::NoMachineBound();
  return *detail::bound_machine;
}
inline void Bind(Machine* machine) {
  detail::bound_machine = machine;
}

}  // namespace kv::machine
