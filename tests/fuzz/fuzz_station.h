// SPDX-License-Identifier: Apache-2.0
// What every fuzz harness needs: a fresh emulated PC per input with a host
// that types a fixed list of keys and ends the run when they are used up,
// and a private scratch folder for the files an input becomes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string_view>

#include "machine/machine.h"
#include "platform/session.h"

namespace kv::fuzz {

// Keys are given to blocking reads at once and to key-ready polls on every
// third poll in a row, so a flush of typed-ahead keys (one poll) does not
// swallow them and an animation waiting for a key gets one soon. With no
// key left a blocking read ends the run (ProcessExit 3), as a key script
// that runs out does.
class FuzzHost : public machine::HostLink {
 public:
  void WaitForKey(machine::Machine& machine) override;
  void IdlePoll(machine::Machine& machine) override;
  void Sleep(machine::Machine& machine, std::chrono::microseconds delay) override;

  std::deque<machine::KeyCode> keys;

 private:
  int polls_in_a_row_ = 0;
};

// One input's machine: bound, virtual clock, every platform service and
// program module reset, the platform's current folder the scratch folder.
class FuzzStation {
 public:
  FuzzStation();
  ~FuzzStation();
  FuzzStation(const FuzzStation&) = delete;
  FuzzStation& operator=(const FuzzStation&) = delete;

  machine::Machine& pc() { return *machine_; }
  FuzzHost& host() { return host_; }
  // Queues the CP866 text as the keys that type it.
  void Type(std::string_view cp866);

 private:
  // Built afresh for each input in storage that lives for the process, so
  // its megabyte is not mapped and faulted in again every time.
  machine::Machine* machine_ = nullptr;
  FuzzHost host_;
  std::optional<platform::Session> session_;
};

// The process's scratch folder, made on first use (in /dev/shm when it is
// there, so the files of each input never wait for a disk) and removed at
// exit.
const std::filesystem::path& ScratchFolder();

// Writes the bytes to the file; aborts when it cannot, since every later
// step of the harness would then test nothing.
void WriteFileOrDie(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);

// Ends the process with a report: a property the harness checks does not
// hold.
[[noreturn]] void Fail(const char* what);

}  // namespace kv::fuzz
