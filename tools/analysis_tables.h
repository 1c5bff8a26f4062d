// The analysed results as three tables for a spreadsheet: Candidates (one
// row per sitting), Answers (one row per sitting and task) and Tasks (the
// figures of each task). The workbook and the CSV files are written from
// these, so both hold the same cells.
#pragma once

#include <string>
#include <vector>

#include "tools/item_analysis.h"
#include "tools/results_csv.h"

namespace kv::tools {

enum class CellKind : std::uint8_t { Empty, Text, Integer, Number, Percent, Date };

struct SheetCell {
  CellKind kind = CellKind::Empty;
  std::string text;  // Text: UTF-8 as it stands (never a formula); Date: YYYY-MM-DD
  double value = 0;  // Integer, Number; Percent as a share (0.625)
};

struct Sheet {
  std::string name;
  std::vector<std::string> columns;
  std::vector<std::vector<SheetCell>> rows;
};

// Candidates, Answers, Tasks.
std::vector<Sheet> AnalysisSheets(const std::vector<CandidateTable>& sittings,
                                  const Analysis& analysis);

}  // namespace kv::tools
