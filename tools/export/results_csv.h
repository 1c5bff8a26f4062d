// SPDX-License-Identifier: Apache-2.0
// The results tables of a results file written out as CSV for a
// spreadsheet; the tables and their reader are results/results_table.h.
#pragma once

#include <string>
#include <vector>

#include "results/results_table.h"
#include "tools/export/csv_style.h"

namespace kv::tools {

// The results model under the names the tools have always used.
using results::Answer;
using results::AnswerOfWord;
using results::AnswerWord;
using results::CandidateTable;
using results::ReadResultsTables;
using results::ResultsProblem;
using results::ResultsReading;
using results::ResultsScanner;
using results::TaskCell;

// A header row, then one row per candidate and task (a candidate without
// tasks gets one row with the task columns empty); UTF-8, CR LF, fields
// quoted where they must be; in the CSV style's separator, with its
// headers and words (tools/export/csv_style.h).
std::string ResultsCsv(const std::vector<CandidateTable>& tables, CsvStyle style = CsvStyle::Plain);
// The same in pieces: the header row, and the rows of one table.
std::string ResultsCsvHeader(CsvStyle style = CsvStyle::Plain);
std::string ResultsCsvRows(const CandidateTable& table, CsvStyle style = CsvStyle::Plain);

}  // namespace kv::tools
