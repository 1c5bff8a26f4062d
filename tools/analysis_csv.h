// The analysed results as three CSV files in a folder: candidates.csv,
// answers.csv and tasks.csv. UTF-8 with a byte order mark, so that
// spreadsheets open Cyrillic right; CR LF; every field formula-safe.
// Shares are percentages (62.5), dates YYYY-MM-DD.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/analysis_tables.h"

namespace kv::tools {

// The bytes of one sheet's file.
std::string SheetCsv(const Sheet& sheet);

// "" when the three files are written; else why not.
std::string WriteCsvFolder(const std::filesystem::path& folder, const std::vector<Sheet>& sheets);

}  // namespace kv::tools
