// SPDX-License-Identifier: Apache-2.0
// What the station is doing, for a host that reports it to the operator (a
// status file, the class server's monitor). The candidate loop sets it;
// nothing in the program reads it.
#pragma once

#include <cstdint>

namespace kv::program {

enum class StationPhase : std::uint8_t {
  kStarting,     // reading the configuration and the library
  kIdentifying,  // asking for the personal number and the name
  kTesting,      // a task on the screen
  kResults,      // the results table on the screen
};

inline StationPhase Phase = StationPhase::kStarting;
inline std::int16_t CurrentTask = -1;  // the task shown, from 0
inline char ShownMark = 0;             // '2' to '5' once the results are shown

void ResetStationStatus();

}  // namespace kv::program
