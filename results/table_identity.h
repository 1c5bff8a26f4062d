// SPDX-License-Identifier: Apache-2.0
// Which tables of results files are one sitting. A table is known by its
// digest (the SHA-256 of its bytes) and its ordinal: how many
// byte-identical tables stand before it in the same file. A candidate
// who sits twice on a day and times out both times leaves two identical
// tables, ordinals 0 and 1: two sittings. A file read again, or a copy of
// it, or a grown copy (tables appended), gives each table the same
// ordinal again: the same sittings.
#pragma once

#include <vector>

#include "results/results_files.h"
#include "results/results_table.h"

namespace kv::results {

// The ordinal of each table, for tables as ReadResultsFiles gives them:
// in file order, file after file. A file named twice is read twice; its
// second reading begins where a table's offset does not grow.
std::vector<int> TableOrdinals(const std::vector<CollectedTable>& tables);

// The tables once each: a table found again (same digest and ordinal) is
// dropped.
std::vector<CandidateTable> DistinctTables(std::vector<CollectedTable>&& tables);

}  // namespace kv::results
