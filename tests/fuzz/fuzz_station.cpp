// SPDX-License-Identifier: Apache-2.0
#include "tests/fuzz/fuzz_station.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <system_error>

#include "app/program.h"
#include "host/character_keys.h"
#include "host/display_timing.h"
#include "platform/dos_files.h"

namespace kv::fuzz {

namespace {

constexpr int kPollsPerKey = 3;

std::filesystem::path* scratch = nullptr;
// Static storage holds one machine at a time, so a FuzzStation must be destroyed before the next
// is built.
alignas(machine::Machine) unsigned char machine_storage[sizeof(machine::Machine)];

void RemoveScratch() {
  if (scratch == nullptr) return;
  std::error_code ignored;
  std::filesystem::remove_all(*scratch, ignored);
}

}  // namespace

void FuzzHost::WaitForKey(machine::Machine& machine) {
  polls_in_a_row_ = 0;
  if (keys.empty()) throw machine::ProcessExit{3};
  machine.keyboard.Push(keys.front());
  keys.pop_front();
}

// The clock moves on a frame even with no keys left, so a loop waiting for time still ends. With a
// key queued, polls one and two only count; the third pushes it and restarts the count.
void FuzzHost::IdlePoll(machine::Machine& machine) {
  machine.clock.Advance(host::kDisplayFrame);
  if (keys.empty() || ++polls_in_a_row_ < kPollsPerKey) return;
  polls_in_a_row_ = 0;
  machine.keyboard.Push(keys.front());
  keys.pop_front();
}

void FuzzHost::Sleep(machine::Machine& machine, std::chrono::microseconds delay) {
  machine.clock.Advance(delay);
}

FuzzStation::FuzzStation() : machine_(new (machine_storage) machine::Machine()) {
  machine_->clock.SetVirtual(machine::CivilTime{});
  machine_->host = &host_;
  session_.emplace(*machine_);
  program::ResetProgram();
  platform::SetCurrentFolder(ScratchFolder());
}

FuzzStation::~FuzzStation() {
  // The session refers to the machine, so it must go first; left to member destruction, it would
  // outlive the machine.
  session_.reset();
  machine_->~Machine();
}

void FuzzStation::Type(std::string_view cp866) {
  // The cast keeps bytes from 0x80 up, the Cyrillic ones, from turning negative where char is
  // signed.
  for (const char c : cp866)
    host_.keys.push_back(host::KeyForCharacter(static_cast<std::uint8_t>(c)));
}

const std::filesystem::path& ScratchFolder() {
  if (scratch == nullptr) {
    std::error_code error;
    const std::filesystem::path shm("/dev/shm");
    const std::filesystem::path base =
        std::filesystem::is_directory(shm, error) && access(shm.c_str(), W_OK) == 0
            ? shm
            : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kvfuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make the scratch folder");
    scratch = new std::filesystem::path(pattern);
    std::atexit(RemoveScratch);
  }
  return *scratch;
}

void WriteFileOrDie(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so the check below also catches a write that fails only then.
  out.close();
  if (!out) Fail("cannot write a scratch file");
}

void Fail(const char* what) {
  std::fprintf(stderr, "property failed: %s\n", what);
  // abort skips the atexit handlers, so the scratch folder stays behind after a failure.
  std::abort();
}

}  // namespace kv::fuzz
