// SPDX-License-Identifier: Apache-2.0
// A class whose answers the Rasch model calibrates: 60 sittings of 5
// tasks drawn from 10, answered as abilities and difficulties make likely
// (a fixed pseudo-random sequence), some wrong answers timed out. Task 8
// is drawn 6 times (calibrated, drawn too seldom), task 9 answered right
// every time (left out).
#pragma once

#include <vector>

#include "results/rasch.h"
#include "tools/export/results_csv.h"

namespace kv::testing {

std::vector<tools::CandidateTable> RaschClass();

// The calibration of the tables' answers, a time-out as wrong, a task
// drawn fewer than 10 times flagged.
results::RaschCalibration CalibrationOf(const std::vector<tools::CandidateTable>& tables);

}  // namespace kv::testing
