// SPDX-License-Identifier: Apache-2.0
// The analysed results as three tables for a spreadsheet: Candidates (one
// row per sitting, with its Rasch ability), Answers (one row per sitting
// and task) and Tasks (the figures of each task, its Rasch calibration
// among them; a figure that does not exist is an empty cell). The workbook and the CSV files are
// written from these, so both hold the same cells; a table hands over its rows one at a time, so
// that no output of it holds more than a row.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "results/item_analysis.h"
#include "tools/export/results_csv.h"

namespace kv::tools {

enum class CellKind : std::uint8_t { Empty, Text, Integer, Number, Percent, Date };

struct SheetCell {
  CellKind kind = CellKind::Empty;
  std::string text;  // Text: UTF-8 as it stands (never a formula); Date: YYYY-MM-DD
  double value = 0;  // Integer, Number; Percent as a share (0.625)
};

using SheetRow = std::vector<SheetCell>;
using RowSink = std::function<void(const SheetRow&)>;

struct Sheet {
  std::string name;
  std::string file;  // the name of its CSV file, "candidates.csv"
  std::vector<std::string> columns;
  int name_column = -1;  // the column of the candidates' names, or -1
  // Hands every row to the sink, in order.
  std::function<void(const RowSink&)> rows;
};

// A fixed English text of the tables (a sheet's name, a header, an answer
// or a flag) in the words of the output.
using SheetWords = std::function<std::string(const char*)>;

// Candidates, Answers, Tasks. The sheets read `sittings`, `analysis` and
// `words` while their rows are handed over.
std::vector<Sheet> AnalysisSheets(const std::vector<CandidateTable>& sittings,
                                  const results::Analysis& analysis, const SheetWords& words);

// The regions of a task as the Tasks sheet lists them: "0: 3, 1: 5, ...";
// without the library, which alone knows the correct region, the correct
// answers first and then only the regions chosen as wrong ones.
std::string RegionsChosen(const results::TaskFigures& task, const SheetWords& words);

}  // namespace kv::tools
