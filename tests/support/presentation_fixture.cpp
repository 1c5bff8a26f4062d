// SPDX-License-Identifier: Apache-2.0
#include "tests/support/presentation_fixture.h"

#include <cstring>
#include <vector>

#include "library/task_selection.h"
#include "platform/far_memory.h"
#include "platform/graphics_kernel.h"
#include "platform/time_services.h"
#include "present/answer_frame.h"
#include "present/task_clock.h"
#include "present/task_screen.h"
#include "state/test_parameters.h"
#include "state/test_state.h"

namespace kv::testing {

// Sets up what a task presentation needs and runs it under a scripted host. The constructor
// installs the memory hooks, attaches the host and sets default parameters; Present then arms the
// host, loads the encoded record, runs PresentTask and releases the block. The first Sleep after
// arming copies planes, palette and rendered frame before passing the pause on, so later pauses
// leave that copy alone.
void TitleCapturingHost::Sleep(machine::Machine& machine, std::chrono::microseconds delay) {
  if (!captured) {
    captured = true;
    title_planes = machine.ega.planes;
    for (int i = 0; i < 16; ++i) title_palette[i] = machine.ega.Palette(i);
    title_frame = machine::RenderFrame(machine);
  }
  ScriptedHost::Sleep(machine, delay);
}

PresentationTest::PresentationTest() {
  program::InstallKernelMemoryHooks();
  pc().host = &host_;
  Configure(10, 32400, 3600, 1, 32400);
}

PresentationTest::~PresentationTest() {
  // host_ is a member and is destroyed before the ProgramTest base, so the machine must let go of
  // it here.
  pc().host = nullptr;
  platform::ResetGraphicsKernel();
}

void PresentationTest::Configure(std::int16_t many, std::int16_t total, std::int16_t task,
                                 std::int16_t verdict, std::int16_t show) {
  program::ManyTask = many;
  program::TotalTime = total;
  program::TaskTime = task;
  program::ShowVerdict = verdict;
  program::ShowTime = show;
  constexpr std::int16_t kEntries = 20;
  // The sheet is allocated only when there is none; a later call reuses it and just resets its 20
  // entries.
  if (program::IsNoBlock(program::AnswerSheet)) {
    program::AnswerSheet = program::AllocParagraphs(kEntries * program::kTaskResultBytes);
  }
  for (std::int16_t i = 0; i < kEntries; ++i) {
    program::SetTaskResult(i, program::TaskResult{i, 0, 0});
  }
}

program::FarBlock PresentationTest::Load(const tools::TaskDescription& task) {
  const std::vector<std::uint8_t> bytes = *tools::EncodeTaskRecord(task);
  const program::FarBlock block = program::AllocParagraphs(bytes.size());
  std::memcpy(platform::HostPointer(block), bytes.data(), bytes.size());
  program::LoadedRecordBytes = static_cast<std::uint16_t>(bytes.size());
  return block;
}

std::int16_t PresentationTest::Present(const tools::TaskDescription& task, std::int16_t index) {
  // Arms the capture again; otherwise a second Present would keep the first one's title.
  host_.captured = false;
  const program::FarBlock block = Load(task);
  const std::int16_t result = program::PresentTask(block, index);
  program::ReleaseBlock(block);
  return result;
}

// The moment is fixed in virtual time when this is called, so anything that advances the clock
// before Present eats into the delay.
void PresentationTest::KeyIn(std::chrono::milliseconds delay, machine::KeyCode key) {
  host_.keys.push_back({key, pc().clock.VirtualElapsed() + delay});
}

std::int16_t PresentationTest::FirstRegion(std::uint32_t seed, std::int16_t count,
                                           std::int16_t correct) {
  platform::SeedRandom(seed);
  // With count 4 and correct 2, draws of 6 and 9 give 2 and 1; the first hits the correct region,
  // so 1 is returned.
  const auto first = static_cast<std::int16_t>(platform::RandomDraw() % count);
  const auto second = static_cast<std::int16_t>(platform::RandomDraw() % count);
  platform::SeedRandom(seed);
  return first == correct ? second : first;
}

void PresentationTest::ExhaustMemory() {
  while (!program::IsNoBlock(program::AllocParagraphs(60000))) {
  }
  // What the large requests could not take goes in smaller ones: with 10 paragraphs free, the next
  // request is for 9 * 16 = 144 bytes.
  while (program::FreeParagraphs > 0) {
    program::AllocParagraphs((program::FreeParagraphs - 1u) * 16u);
  }
}

}  // namespace kv::testing
