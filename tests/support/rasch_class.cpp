// SPDX-License-Identifier: Apache-2.0
#include "tests/support/rasch_class.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "tests/support/results_tables.h"

namespace kv::testing {

// Makes a reproducible class of results and calibrates tables like these. One generator with a
// constant seed feeds both the shuffles and the answers, so adding, removing or reordering a call
// to next changes all tables from there on. CalibrationOf reduces each table to one sitting of
// task numbers with right or wrong.
std::vector<tools::CandidateTable> RaschClass() {
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    // Sixteen bits over 65536 stay below 1, so the shuffle's index never exceeds i: 0.5 with i = 7
    // picks index 4.
    return static_cast<double>((state >> 8) & 0xFFFF) / 65536.0;
  };
  std::vector<tools::CandidateTable> tables;
  for (int k = 0; k < 60; ++k) {
    const double ability = -1.5 + 3.0 * k / 59;
    std::vector<int> tasks = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 7; i > 0; --i) std::swap(tasks[i], tasks[static_cast<int>(next() * (i + 1))]);
    tasks.resize(5);
    if (k % 10 == 0) tasks[4] = 8;
    if (k % 10 == 5) tasks[4] = 9;
    std::vector<Cell> cells;
    for (const int task : tasks) {
      const double difficulty = task == 8 ? 0 : -1.2 + 0.35 * task;
      // Ability equal to difficulty gives an even chance. Task 9 short-circuits the test and draws
      // no number.
      const bool right = task == 9 || next() < 1 / (1 + std::exp(difficulty - ability));
      // Wrong answers become time-outs (-2) in every third table and wrong region 0 in the others.
      const int outcome = right ? -1 : k % 3 == 0 ? -2 : 0;
      cells.push_back({task, outcome, 5 + (k + task) % 30});
    }
    tables.push_back(Table(k + 1, "Ученик " + std::to_string(k), 5, 200,
                           "2024-10-" + std::to_string(10 + k % 20), cells));
  }
  return tables;
}

results::RaschCalibration CalibrationOf(const std::vector<tools::CandidateTable>& tables) {
  results::RaschResponses responses;
  for (const tools::CandidateTable& table : tables) {
    std::vector<results::RaschAnswer> answers;
    for (const tools::TaskCell& cell : table.cells) {
      answers.push_back({cell.task_number, cell.answer == tools::Answer::Correct});
    }
    responses.AddSitting(answers);
  }
  results::RaschOptions options;
  options.few_draws = 10;
  return results::CalibrateRasch(responses, options);
}

}  // namespace kv::testing
