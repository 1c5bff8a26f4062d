// SPDX-License-Identifier: Apache-2.0
// The first sheet of a spreadsheet as rows of cell texts: Office Open XML
// (.xlsx), OpenDocument (.ods) and the older Excel format (.xls), told
// apart by their content, not by the file's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::tools {

enum class SpreadsheetKind : std::uint8_t { None, Xlsx, Ods, Xls };

// By the file's first bytes (and, for a ZIP, the parts it holds); None
// for a text file.
SpreadsheetKind SpreadsheetKindOf(const std::string& path, std::string_view first_bytes);
const char* SpreadsheetKindName(SpreadsheetKind kind);  // "XLSX", "ODS", "XLS"

struct SheetRow {
  int number = 0;                  // as the spreadsheet numbers its rows, from 1
  std::vector<std::string> cells;  // UTF-8, from column A; an empty cell is ""
};

struct SheetReading {
  std::vector<SheetRow> rows;  // the rows holding anything, in order
  std::string error;           // "" when read; why not otherwise
};

// The first sheet's cells as their texts: a number cell as the number it
// holds (a whole number without a fraction), a formula as its last value.
SheetReading ReadSpreadsheet(const std::string& path, SpreadsheetKind kind);

}  // namespace kv::tools
