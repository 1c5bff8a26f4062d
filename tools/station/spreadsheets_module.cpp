// SPDX-License-Identifier: Apache-2.0
#include "tools/station/spreadsheets_module.h"

// Hands the module's loader one static table of the spreadsheet functions, stamped with the
// version and the table's size.
extern "C" __attribute__((visibility("default"))) const void* kv_tools_spreadsheets_module() {
  static const kv::tools::SpreadsheetsModule table = {
      {KV_VERSION, sizeof(kv::tools::SpreadsheetsModule)},
      kv::tools::SpreadsheetKindOf,
      kv::tools::SpreadsheetKindName,
      kv::tools::ReadSpreadsheet};
  return &table;
}
