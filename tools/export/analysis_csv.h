// SPDX-License-Identifier: Apache-2.0
// The analysed results as three CSV files in a folder: candidates.csv,
// answers.csv and tasks.csv. UTF-8 with a byte order mark, so that
// spreadsheets open Cyrillic right; CR LF; every field formula-safe; the
// separator, decimal mark and headers of the CSV style. Shares are
// percentages (62.5), dates YYYY-MM-DD. Each file is written row by row.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "tools/export/analysis_tables.h"
#include "tools/export/csv_style.h"

namespace kv::tools {

// The words of the tables in the style: for AnalysisSheets.
SheetWords CsvWords(CsvStyle style);

// Done when the three files are written; else why not.
common::Outcome<void> WriteCsvFolder(const std::filesystem::path& folder,
                                     const std::vector<Sheet>& sheets, CsvStyle style);

}  // namespace kv::tools
