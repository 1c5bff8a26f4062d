// SPDX-License-Identifier: Apache-2.0
// The results table of a test: on the screen and on the results output (a
// file where the tables of all candidates accumulate, a device, or the
// printer after a readiness dialog), then the good-bye prompt.
#pragma once

#include <cstdint>

namespace kv::program {

// Writes the table of the first count answer-sheet entries (the tasks
// presented) and asks for the next candidate. 0: go on; -1: Esc at the
// good-bye prompt. A table that the output does not take whole (it cannot
// be opened, the disk or the device refuses it) or that a stop at the
// printer dialog leaves unprinted is kept in the results spool, and the
// screen and the operator are told where.
std::int16_t ReportResults(std::int16_t count);

// The bytes to the screen (handle 1) and, when handle is not 1, to handle
// as well. Whether the handle took every byte.
bool EchoWrite(std::int16_t handle, const void* bytes, std::uint16_t count);

// The mark, '2' to '5': the highest mark whose threshold the score reaches,
// tried from mark 5 down.
char MarkDigit(std::int16_t score);

}  // namespace kv::program
