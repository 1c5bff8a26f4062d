// SPDX-License-Identifier: Apache-2.0
// The test parameters, one field per key of the configuration file. Every
// subsystem reads them; the configuration sets them.
#pragma once

#include <cstdint>

namespace kv::program {

inline constexpr int kPathChars = 64;  // LibName, Persons and Output hold at most this many

// Set by LoadConfiguration; only Persons changes later (identification
// names "students.nam" at the first registration).
inline char LibName[kPathChars + 1] = {};
inline std::int16_t ManyTask = 0;
inline std::int16_t MarkThreshold[3] = {};  // scores for marks 3, 4, 5
inline std::int16_t TotalTime = 0;          // seconds
inline std::int16_t TaskTime = 0;           // seconds
inline std::int16_t ShowTime = 0;           // seconds
inline char Persons[kPathChars + 1] = {};
inline char Output[kPathChars + 1] = {};
inline std::int16_t ShowVerdict = 0;

void ResetTestParameters();

}  // namespace kv::program
