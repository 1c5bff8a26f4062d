// kvaltool analyse: the results of results files or of a results
// database, optionally within dates and against the library they were sat
// with, as text on the standard output and as a page, a workbook or CSV
// tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/export/csv_style.h"

namespace kv::tools {

// Which sittings of one personal number count in the figures.
enum class SittingChoice : std::uint8_t { All, First, Last };

struct AnalyseRequest {
  std::vector<std::string> results_files;
  std::string database;  // instead of results files
  std::string library;   // "" for none
  std::string from, to;  // YYYY-MM-DD, both included; "" for open
  std::string station;   // only sittings found in a station folder of this name; "" for all
  SittingChoice sittings = SittingChoice::All;
  std::string html;      // the page to write, or ""
  std::string xlsx;      // the workbook to write, or ""
  std::string csv;       // the folder for the CSV tables, or ""
  CsvStyle csv_style = CsvStyle::Plain;
};

// Exit status: 0, or 1 when the results or the library cannot be read or
// do not belong together, the database's sittings are of several
// libraries and none is named, damaged tables were skipped or a table's
// score contradicts its answers; 2 when a date is no day of the calendar
// written YYYY-MM-DD.
int Analyse(const AnalyseRequest& request);

}  // namespace kv::tools
