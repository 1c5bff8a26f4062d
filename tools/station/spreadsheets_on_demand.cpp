// SPDX-License-Identifier: Apache-2.0
// spreadsheet_rows.h's functions for kvaltool: each loads
// kvaltool-spreadsheets.so on its first call and calls the module's. When
// it cannot be loaded, every file is taken for a spreadsheet, and reading
// it fails with why: a class list is then refused, never read as text.
#include "tools/station/spreadsheet_rows.h"
#include "tools/station/spreadsheets_module.h"

namespace kv::tools {

namespace {

const SpreadsheetsModule* Spreadsheets(std::string& why) {
  return common::LoadModuleTable<SpreadsheetsModule>(kSpreadsheetsModule, kSpreadsheetsModuleEntry,
                                                     why);
}

}  // namespace

SpreadsheetKind SpreadsheetKindOf(const std::string& path, std::string_view first_bytes) {
  std::string why;
  const SpreadsheetsModule* spreadsheets = Spreadsheets(why);
  return spreadsheets ? spreadsheets->spreadsheet_kind_of(path, first_bytes)
                      : SpreadsheetKind::Xlsx;
}

const char* SpreadsheetKindName(SpreadsheetKind kind) {
  std::string why;
  const SpreadsheetsModule* spreadsheets = Spreadsheets(why);
  return spreadsheets ? spreadsheets->spreadsheet_kind_name(kind) : "";
}

SheetReading ReadSpreadsheet(const std::string& path, SpreadsheetKind kind) {
  std::string why;
  const SpreadsheetsModule* spreadsheets = Spreadsheets(why);
  if (spreadsheets) return spreadsheets->read_spreadsheet(path, kind);
  SheetReading failed;
  failed.error = why;
  return failed;
}

}  // namespace kv::tools
