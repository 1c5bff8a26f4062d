// SPDX-License-Identifier: Apache-2.0
#include "tests/support/machine_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "app/program.h"
#include "host/character_keys.h"
#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "platform/graphics_kernel.h"

namespace kv::testing {

// Feeds a test's queued keys to the emulated machine and moves its virtual clock, so waits take no
// real time. A blocking wait jumps the clock to the next key's moment, while an idle poll moves it
// by one frame and delivers at most one key that is due. A blocking wait with no keys left throws
// ProcessExit, so a finished script cannot hang the test.
void ScriptedHost::WaitForKey(machine::Machine& machine) {
  if (keys.empty()) throw machine::ProcessExit{3};
  const ScriptedKey next = keys.front();
  if (next.at.count() >= 0 && machine.clock.VirtualElapsed() < next.at) {
    machine.clock.Advance(next.at - machine.clock.VirtualElapsed());
  }
  keys.pop_front();
  machine.keyboard.Push(next.key);
}

void ScriptedHost::IdlePoll(machine::Machine& machine) {
  ++idle_polls;
  machine.clock.Advance(frame);
  if (keys.empty()) return;
  const ScriptedKey& next = keys.front();
  // Only the front key is considered, so a timed key holds back those queued behind it. From clock
  // 0, a key at 50,000 µs comes with the third poll, at 3 × 16,667 = 50,001.
  const bool due =
      next.at.count() < 0 ? machine.keyboard.Empty() : machine.clock.VirtualElapsed() >= next.at;
  if (due) {
    machine.keyboard.Push(keys.front().key);
    keys.pop_front();
  }
}

void ScriptedHost::Sleep(machine::Machine& machine, std::chrono::microseconds delay) {
  machine.clock.Advance(delay);
}

MachineTest::MachineTest() : machine_(std::make_unique<machine::Machine>()) {
  machine_->clock.SetVirtual(machine::CivilTime{});
  machine_->host = &host_;
  // The session begins last, once the machine has its clock and host.
  session_.emplace(*machine_);
}

ProgramTest::ProgramTest() {
  program::ResetProgram();
}

MachineTest::~MachineTest() = default;

void MachineTest::Type(std::string_view cp866_text) {
  for (const char c : cp866_text) {
    // The cast keeps CP866 letters above 0x7F from turning negative where char is signed.
    host_.keys.push_back(ScriptedKey{host::KeyForCharacter(static_cast<std::uint8_t>(c))});
  }
}

void MachineTest::Press(machine::KeyCode key) {
  host_.keys.push_back(ScriptedKey{key});
}

std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvtest-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace kv::testing
