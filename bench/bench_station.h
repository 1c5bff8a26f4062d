// SPDX-License-Identifier: Apache-2.0
// A bound machine with the program's modules at their start state, for the
// in-process benchmarks. Its host costs nothing: a poll that finds no key
// moves the virtual clock one display frame and, once the given number of
// polls has passed, types a key; a blocking read with an empty buffer ends
// the run.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/program.h"
#include "machine/machine.h"
#include "memory/paragraph_allocator.h"
#include "platform/graphics_kernel.h"
#include "platform/session.h"

namespace kv::bench {

class CheapHost : public machine::HostLink {
 public:
  void WaitForKey(machine::Machine& /*machine*/) override { throw machine::ProcessExit{3}; }
  void IdlePoll(machine::Machine& machine) override {
    machine.clock.Advance(kFrame);
    if (key_after_polls > 0 && --key_after_polls == 0) machine.keyboard.Push(kSpaceKey);
  }
  void Sleep(machine::Machine& machine, std::chrono::microseconds delay) override {
    machine.clock.Advance(delay);
  }

  static constexpr std::chrono::microseconds kFrame{16'667};
  static constexpr machine::KeyCode kSpaceKey = 0x3920;
  int key_after_polls = 0;  // 0: no key comes
};

class Station {
 public:
  Station() {
    pc->clock.SetVirtual(machine::CivilTime{});
    pc->host = &host;
    session_.emplace(*pc);
    program::ResetProgram();
    program::InstallKernelMemoryHooks();
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;
  ~Station() { program::ResetProgram(); }

  // Graphics initialised in the mode, as the task screen does it.
  void OpenGraphics(std::int16_t mode) {
    std::int16_t driver = platform::kDriverEga;
    platform::InitGraph(&driver, &mode, "");
  }

  std::unique_ptr<machine::Machine> pc = std::make_unique<machine::Machine>();
  CheapHost host;

 private:
  std::optional<platform::Session> session_;  // begun once the machine is set up
};

}  // namespace kv::bench
