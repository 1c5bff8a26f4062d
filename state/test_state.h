// SPDX-License-Identifier: Apache-2.0
// The state of the test that every subsystem shares: the answer sheet, the
// score and the time counters. Module-level, as the station was designed;
// ResetTestState puts everything back to program start.
#pragma once

#include <cstdint>

#include "memory/paragraph_allocator.h"

namespace kv::program {

// Outcome codes of a TaskResult; any other value is the 0-based index of
// the wrong region confirmed.
inline constexpr std::uint8_t kOutcomeCorrect = 0xFF;
inline constexpr std::uint8_t kOutcomeTimeOut = 0xFE;

// One answer-sheet entry: 5 bytes in the block, TaskNumber (int16),
// Seconds (int16), Outcome (uint8), little-endian, unpadded.
inline constexpr std::uint16_t kTaskResultBytes = 5;
struct TaskResult {
  std::int16_t TaskNumber = 0;
  std::int16_t Seconds = 0;
  std::uint8_t Outcome = 0;
};

// ManyTask entries, allocated once at start-up.
inline FarBlock AnswerSheet = NoBlock;
TaskResult GetTaskResult(std::int16_t index);
void SetTaskResult(std::int16_t index, const TaskResult& result);

inline std::int16_t Score = 0;        // correct answers in the current test
inline std::int16_t TestSeconds = 0;  // seconds used so far in the test
inline std::int16_t TaskSeconds = 0;  // seconds counted in the current task
inline std::int16_t TaskLimit = 0;    // seconds allowed for the current task

void ResetTestState();

}  // namespace kv::program
