// SPDX-License-Identifier: Apache-2.0
// A fresh emulated PC for each test, bound for the platform services, with
// a scripted host: keys queued by the test, a virtual clock, and the
// console output kept as CP866 bytes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "machine/machine.h"
#include "platform/session.h"

namespace kv::testing {

// A key, delivered when the program waits for one (a blocking read, or a
// key-ready poll that finds the buffer empty), or at a virtual moment (then
// at the first read or poll from that moment on, also into a buffer that
// holds keys already).
struct ScriptedKey {
  machine::KeyCode key = 0;
  std::chrono::microseconds at{-1};  // negative: whenever the program waits
};

class ScriptedHost : public machine::HostLink {
 public:
  void WaitForKey(machine::Machine& machine) override;
  void IdlePoll(machine::Machine& machine) override;
  void Sleep(machine::Machine& machine, std::chrono::microseconds delay) override;
  void ConsoleOutput(std::string_view cp866) override { console += cp866; }
  void OperatorNote(std::string_view cp866) override {
    operator_notes += std::string(cp866) + "\n";
  }

  std::deque<ScriptedKey> keys;
  std::string console;         // everything written, CP866
  std::string operator_notes;  // each note and a newline, CP866
  int idle_polls = 0;
  // How far one idle poll moves the virtual clock.
  std::chrono::microseconds frame{16'667};
};

// Binds a fresh machine (virtual clock at 2000-01-03 09:00:00) and resets
// every platform service.
class MachineTest : public ::testing::Test {
 protected:
  MachineTest();
  ~MachineTest() override;

  // Queues keys: each character of the CP866 text as the key that types
  // it, then the named extra keys.
  void Type(std::string_view cp866_text);
  void Press(machine::KeyCode key);

  machine::Machine& pc() { return *machine_; }
  ScriptedHost& host() { return host_; }
  std::string& console() { return host_.console; }

 private:
  std::unique_ptr<machine::Machine> machine_;
  ScriptedHost host_;
  std::optional<platform::Session> session_;  // begun once the machine is set up
};

// A MachineTest that also puts every module of the program back to its
// state at program start.
class ProgramTest : public MachineTest {
 protected:
  ProgramTest();
};

// A fresh empty folder for one test's files.
std::string MakeTempFolder();

}  // namespace kv::testing
