// Results files read for collecting and analysis: every sound table with
// its digest (the SHA-256 of its bytes; results/table_identity.h says which
// tables are one sitting) and where it was found.
#pragma once

#include <functional>
#include <string>
#include <vector>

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
  // Damaged tables and stray bytes, each "FILE: what": reported, skipped.
  // Given to the reader's `on_problem` instead, when it has one.
  std::vector<std::string> problems;
  std::size_t problem_count = 0;  // every problem, kept or told
  // Files that cannot be read or hold no results table at all, each
  // "FILE: what": nothing of them can be taken.
  std::vector<std::string> failures;
};

// Each file is read piece by piece, so that only its tables' values are
// kept, never its bytes; `on_problem`, when given, hears each problem as it
// is found.
ResultsFilesReading ReadResultsFiles(
    const std::vector<std::string>& paths,
    const std::function<void(const std::string&)>& on_problem = {});

}  // namespace kv::results
