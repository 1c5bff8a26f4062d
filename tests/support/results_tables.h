// SPDX-License-Identifier: Apache-2.0
// Results files as the station writes them, made on the host from the
// values of each table, for tests and benchmarks of what reads them.
#pragma once

#include <string>
#include <vector>

#include "tools/export/results_csv.h"

namespace kv::testing {

// One table's bytes from personal_number, name (UTF-8), mark, score,
// tasks, seconds, date (YYYY-MM-DD) and cells, ending with CR LF and
// the end mark, byte for byte as the station's report writes it.
std::string ResultsTableBytes(const tools::CandidateTable& table);

// The tables one after the other, each replacing the end mark of the one
// before, as a results file holds them.
std::string ResultsFileBytes(const std::vector<tools::CandidateTable>& tables);

// A table of the given values; cells given as (task, outcome, seconds)
// with outcome -1 correct, -2 time out, else the wrong region.
struct Cell {
  int task = 0;
  int outcome = -1;
  int seconds = 0;
};
tools::CandidateTable Table(int number, const std::string& name, int tasks, int seconds,
                            const std::string& date, const std::vector<Cell>& cells,
                            char mark = '3');

}  // namespace kv::testing
