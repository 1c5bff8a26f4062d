/*
 * Turns each sheet into the bytes of a CSV file and writes it under the sheet's name in lower
 * case. WriteCsvFolder makes the folder first, then passes each result of SheetCsv to
 * WriteFileAtomically and stops at the first error, leaving the files already written in place.
 */
#include "tools/analysis_csv.h"

#include <cctype>
#include <cstdio>

#include "common/messages.h"
#include "tools/atomic_file.h"
#include "tools/csv_field.h"

namespace kv::tools {

namespace {

std::string Figure(double value, const char* format) {
  char text[48] = {};
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string FileName(const std::string& sheet) {
  std::string name;
  // The cast matters because tolower is undefined for a negative char.
  for (const char c : sheet) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name + ".csv";
}

}  // namespace

std::string SheetCsv(const Sheet& sheet) {
  std::string csv = "\xEF\xBB\xBF";
  for (std::size_t c = 0; c < sheet.columns.size(); ++c) csv += (c ? "," : "") + CsvField(sheet.columns[c]);
  csv += "\r\n";
  for (const std::vector<SheetCell>& row : sheet.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) csv += ',';
      const SheetCell& cell = row[c];
      switch (cell.kind) {
        // The comma is already written, so an empty cell still holds its column.
        case CellKind::Empty:
          break;
        case CellKind::Text:
        case CellKind::Date:
          csv += CsvField(cell.text);
          break;
        case CellKind::Integer:
          csv += Figure(cell.value, "%.0f");
          break;
        case CellKind::Number:
          csv += Figure(cell.value, "%.4f");
          break;
        case CellKind::Percent:
          // Cells hold shares, so 0.625 becomes 62.5 here.
          csv += Figure(cell.value * 100, "%.1f");
          break;
      }
    }
    csv += "\r\n";
  }
  return csv;
}

std::string WriteCsvFolder(const std::filesystem::path& folder, const std::vector<Sheet>& sheets) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  // A folder that already exists is not an error.
  if (made) return text::TrFormat("{1}: cannot be made: {2}", {folder.string(), made.message()});
  for (const Sheet& sheet : sheets) {
    if (std::string error = WriteFileAtomically(folder / FileName(sheet.name), SheetCsv(sheet)); !error.empty()) {
      return error;
    }
  }
  return "";
}

}  // namespace kv::tools
