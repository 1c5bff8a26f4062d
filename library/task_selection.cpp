// SPDX-License-Identifier: Apache-2.0
#include "library/task_selection.h"

#include <cstddef>

#include "common/cp866.h"
#include "library/task_library.h"
#include "platform/console.h"
#include "platform/far_memory.h"
#include "platform/keyboard.h"
#include "platform/time_services.h"
#include "state/test_parameters.h"
#include "state/test_state.h"

namespace kv::program {

using namespace kv::literals;

namespace {

std::int16_t DrawTaskNumber() {
  return static_cast<std::int16_t>(platform::RandomDraw() % LibraryTaskCount);
}

// Whether one of the entries before `entry` holds the task, compared in
// entry order. The scan is the cost of every draw, so it reads the
// TaskNumber words straight from the sheet's bytes.
bool TakenBefore(std::int16_t entry, std::int16_t task) {
  const std::uint8_t* number = platform::HostPointer(AnswerSheet);
  const auto low = static_cast<std::uint8_t>(task);
  const auto high = static_cast<std::uint8_t>(static_cast<std::uint16_t>(task) >> 8);
  const std::uint8_t* const end = number + std::size_t{kTaskResultBytes} * entry;
  for (; number != end; number += kTaskResultBytes) {
    if (number[0] == low && number[1] == high) return true;
  }
  return false;
}

}  // namespace

std::uint16_t BytesArrived(std::int16_t read_result, std::uint16_t requested) {
  // The result is the DOS count word: -1 is an error unless all of 65535
  // bytes were asked for and arrived.
  const auto count = static_cast<std::uint16_t>(read_result);
  if (read_result == -1 && requested != 0xFFFF) return 0;
  return count < requested ? count : requested;
}

void PickTasks(std::int16_t first_entry) {
  // An empty library has no task to draw (and the draw would divide by 0);
  // the configuration never lets ManyTask exceed the library's count.
  if (LibraryTaskCount <= 0) return;
  for (std::int16_t entry = first_entry; entry < ManyTask; ++entry) {
    std::int16_t task = DrawTaskNumber();
    while (TakenBefore(entry, task)) task = DrawTaskNumber();
    TaskResult result = GetTaskResult(entry);
    result.TaskNumber = task;
    SetTaskResult(entry, result);
  }
}

FarBlock LoadTask(std::int16_t entry) {
  TaskResult result = GetTaskResult(entry);
  const TaskLocation location = LocateTask(result.TaskNumber);
  const FarBlock block = AllocParagraphs(location.size);
  if (IsNoBlock(block)) {
    result.Seconds = static_cast<std::int16_t>(location.size);
    SetTaskResult(entry, result);
    return NoBlock;
  }
  const std::int16_t read =
      ReadLibraryBytes(location.start, platform::HostPointer(block), location.size);
  LoadedRecordBytes = BytesArrived(read, location.size);
  return block;
}

std::int16_t AllocationFailureDialog(std::int16_t entry) {
  const TaskResult result = GetTaskResult(entry);
  // Seconds holds the refused record's size in bytes; shown in kilobytes,
  // rounded up, as the text says.
  const std::uint32_t record_bytes = static_cast<std::uint16_t>(result.Seconds);
  const std::uint32_t record_kib = (record_bytes + 1023) / 1024;
  const std::uint32_t free_bytes = std::uint32_t{FreeParagraphs} * 16;
  platform::Print(
      "Невозможно выделить %d кбайт памяти для загрузки варианта N %d !\n"
      "Осталось всего %ld байт.\n"
      "<ESC> - аварийный выход.\n"
      "Любая другая клавиша - выбрать другой вариант для загрузки.\n"_cp866.data(),
      static_cast<int>(record_kib), static_cast<int>(result.TaskNumber),
      static_cast<long>(free_bytes));
  if (platform::ReadKey() == machine::kKeyEsc) return -1;
  PickTasks(entry);
  return 0;
}

void ResetTaskSelection() {
  LoadedRecordBytes = 0;
}

}  // namespace kv::program
