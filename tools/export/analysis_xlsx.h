// SPDX-License-Identifier: Apache-2.0
// The analysed results as a workbook (libxlsxwriter, in its constant
// memory mode: rows go to disk as they are written): the sheets
// Candidates, Answers and Tasks with frozen header rows; numbers as
// numbers, dates as dates, shares as percentages, and every text as text,
// never a formula. A table longer than a sheet holds (1 048 575 rows
// below the header) goes on in further sheets, "Answers 2" and so on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/export/analysis_tables.h"

namespace kv::tools {

// Rows below the header that one sheet holds.
inline constexpr std::size_t kSheetRows = 1048575;

// The words of the tables in the operator's language: for AnalysisSheets.
SheetWords WorkbookWords();

// "" when the workbook is written (whole, or not at all); else why not.
std::string WriteWorkbook(const std::filesystem::path& path, const std::vector<Sheet>& sheets);

}  // namespace kv::tools
