// SPDX-License-Identifier: Apache-2.0
// A program test for the task screen: the test parameters, an answer
// sheet, task records loaded into blocks of their own, keys at moments
// after now, and the screen as it stood at the title's pause.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "machine/frame.h"
#include "machine/key_code.h"
#include "memory/paragraph_allocator.h"
#include "tests/support/machine_fixture.h"
#include "tools/library/task_record_encoder.h"

namespace kv::testing {

using Planes = std::array<std::array<std::uint8_t, machine::kPlaneBytes>, 4>;

// The scripted host, which also keeps the screen as it stood when the
// program first paused after being armed: the title screen.
class TitleCapturingHost : public ScriptedHost {
 public:
  void Sleep(machine::Machine& machine, std::chrono::microseconds delay) override;

  bool captured = false;
  Planes title_planes{};
  std::array<std::uint8_t, 16> title_palette{};
  machine::Frame title_frame;
};

class PresentationTest : public ProgramTest {
 protected:
  PresentationTest();
  ~PresentationTest() override;

  // ManyTask, TotalTime, TaskTime, ShowVerdict, ShowTime; a sheet of 20
  // entries, entry i for library task i.
  void Configure(std::int16_t many, std::int16_t total, std::int16_t task, std::int16_t verdict,
                 std::int16_t show);

  // The record in a block of its own, as the task loader leaves it.
  program::FarBlock Load(const tools::TaskDescription& task);
  // Loads, presents as entry index and releases the block.
  std::int16_t Present(const tools::TaskDescription& task, std::int16_t index);

  // A key this long after now; the title screen takes about a second.
  void KeyIn(std::chrono::milliseconds delay, machine::KeyCode key);

  // The region that the frame offers first after seeding with this seed
  // (the generator is seeded so again).
  static std::int16_t FirstRegion(std::uint32_t seed, std::int16_t count, std::int16_t correct);

  std::uint8_t Pixel(int x, int y) { return pc().ega.PixelIndex(x, y); }
  // Takes every free paragraph.
  static void ExhaustMemory();

  TitleCapturingHost host_;
};

}  // namespace kv::testing
