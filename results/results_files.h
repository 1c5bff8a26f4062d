// SPDX-License-Identifier: Apache-2.0
// Results files read for collecting and analysis: every sound table with
// its digest (the SHA-256 of its bytes; results/table_identity.h says which
// tables are one sitting) and where it was found.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "results/results_table.h"

namespace kv::results {

struct CollectedTable {
  CandidateTable table;
  std::string digest;   // SHA-256 of the table's bytes, its end mark not counted; hex
  std::string file;     // the results file, absolute
  std::string station;  // the name of the folder that holds the file
  std::string library;  // SHA-256 of the library it was sat with, hex; "" when not known
};

struct ResultsFilesReading {
  std::vector<CollectedTable> tables;  // in file order, file after file
  std::size_t problem_count = 0;       // damaged tables and stray bytes, skipped
};

// Each file is read piece by piece, so that only its tables' values are
// kept, never its bytes; `on_problem` hears each damaged table and stray
// bytes as they are found, when it is given. A diagnostic for each file that cannot be read
// or holds no results table at all, when there is one: nothing of such a
// reading can be taken.
common::Outcome<ResultsFilesReading> ReadResultsFiles(const std::vector<std::string>& paths,
                                                      const common::Notes& on_problem = {});

}  // namespace kv::results
