// SPDX-License-Identifier: Apache-2.0
// A task library of any bytes: opened as the station opens it and, when it
// is accepted, each of its tasks (up to a few) loaded and presented on the
// emulated adapter (record reader, graphics kernel, planar text renderer,
// answer frame, task clock), the frame then made into RGB as a host shows
// it. A library refused at opening must have been refused with its message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/task_library.h"
#include "library/task_selection.h"
#include "machine/frame.h"
#include "machine/key_code.h"
#include "memory/paragraph_allocator.h"
#include "platform/graphics_kernel.h"
#include "present/task_screen.h"
#include "state/test_parameters.h"
#include "state/test_state.h"
#include "tests/fuzz/fuzz_station.h"

namespace {

using namespace kv;

constexpr std::int16_t kMostTasksShown = 12;
constexpr machine::KeyCode kRight = 0x4D00;

void PresentEveryTask() {
  program::ManyTask =
      program::LibraryTaskCount < kMostTasksShown ? program::LibraryTaskCount : kMostTasksShown;
  program::TotalTime = 32400;
  program::TaskTime = 40;
  program::ShowTime = 30;  // the countdown bar from the tenth second on
  program::ShowVerdict = 1;
  program::MarkThreshold[0] = program::MarkThreshold[1] = program::MarkThreshold[2] = 1;
  program::AnswerSheet = program::AllocParagraphs(std::uint32_t{program::kTaskResultBytes} *
                                                  static_cast<std::uint16_t>(program::ManyTask));
  if (program::IsNoBlock(program::AnswerSheet)) kv::fuzz::Fail("no answer sheet");
  for (std::int16_t i = 0; i < program::ManyTask; ++i) {
    program::SetTaskResult(i, {i, 0, 0});
  }
  for (std::int16_t i = 0; i < program::ManyTask; ++i) {
    const program::FarBlock record = program::LoadTask(i);
    if (program::IsNoBlock(record)) continue;  // larger than the memory left
    const program::TaskResult before = program::GetTaskResult(i);
    const std::int16_t status = program::PresentTask(record, i);
    program::ReleaseBlock(record);
    if (status != 0) continue;
    const program::TaskResult after = program::GetTaskResult(i);
    if (after.TaskNumber != before.TaskNumber) kv::fuzz::Fail("presenting changed the task number");
  }
  if (program::GraphicsOpen != 0) {
    const machine::Frame frame = machine::RenderFrame(machine::Bound());
    if (frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height) {
      kv::fuzz::Fail("frame of the wrong size");
    }
    platform::CloseGraph();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = (kv::fuzz::ScratchFolder() / "lib.tsk").string();
  kv::fuzz::WriteFileOrDie(path, data, size);
  kv::fuzz::FuzzStation station;
  program::InstallKernelMemoryHooks();
  if (platform::RegisterLinkedDriver() < 0) kv::fuzz::Fail("no graphics driver");
  // Each task: the frame moved on once or twice, then Enter.
  for (int task = 0; task < kMostTasksShown; ++task) {
    for (int move = 0; move < task % 3; ++move) station.host().keys.push_back(kRight);
    station.host().keys.push_back(machine::kKeyEnter);
  }
  try {
    if (program::OpenTaskLibrary("lib.tsk", "KVALCONF") == 0) {
      if (program::LibraryHandle < 0 || program::LibraryTaskCount < 0) {
        kv::fuzz::Fail("a library accepted without a handle or with a negative count");
      }
      PresentEveryTask();
    } else if (program::LibraryHandle != -1 || program::LibraryTaskCount != 0) {
      kv::fuzz::Fail("a refused library left open");
    }
  } catch (const machine::ProcessExit&) {
    // The keys ran out: a task took more of them than it was given.
  }
  return 0;
}
