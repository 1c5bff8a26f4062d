// The analysed results as a workbook (libxlsxwriter): the sheets
// Candidates, Answers and Tasks with frozen header rows; numbers as
// numbers, dates as dates, shares as percentages, and every text as text,
// never a formula.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/analysis_tables.h"

namespace kv::tools {

// "" when the workbook is written (whole, or not at all); else why not.
std::string WriteWorkbook(const std::filesystem::path& path, const std::vector<Sheet>& sheets);

}  // namespace kv::tools
