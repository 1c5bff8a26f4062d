// SPDX-License-Identifier: Apache-2.0
#include "state/test_state.h"

namespace kv::program {

namespace {
// Keeps answer-sheet entries as packed little-endian bytes, entry 3 starting at byte 15; the block
// must be allocated and `index` must lie inside it.
std::uint8_t* EntryBytes(std::int16_t index) {
  return platform::HostPointer(AnswerSheet) + index * kTaskResultBytes;
}
}  // namespace

TaskResult GetTaskResult(std::int16_t index) {
  const std::uint8_t* p = EntryBytes(index);
  TaskResult r;
  // Bytes 2C 01 give 300; the cast to int16 brings back the sign of negative values.
  r.TaskNumber = static_cast<std::int16_t>(p[0] | (p[1] << 8));
  r.Seconds = static_cast<std::int16_t>(p[2] | (p[3] << 8));
  r.Outcome = p[4];
  return r;
}

void SetTaskResult(std::int16_t index, const TaskResult& result) {
  std::uint8_t* p = EntryBytes(index);
  // Shifted as unsigned, so -2 is stored as FE FF.
  const auto number = static_cast<std::uint16_t>(result.TaskNumber);
  const auto seconds = static_cast<std::uint16_t>(result.Seconds);
  p[0] = static_cast<std::uint8_t>(number);
  p[1] = static_cast<std::uint8_t>(number >> 8);
  p[2] = static_cast<std::uint8_t>(seconds);
  p[3] = static_cast<std::uint8_t>(seconds >> 8);
  p[4] = result.Outcome;
}

void ResetTestState() {
  // Only the handle is dropped; nothing is freed here.
  AnswerSheet = NoBlock;
  Score = 0;
  TestSeconds = 0;
  TaskSeconds = 0;
  TaskLimit = 0;
}

}  // namespace kv::program
