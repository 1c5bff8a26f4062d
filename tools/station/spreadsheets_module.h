// SPDX-License-Identifier: Apache-2.0
// The spreadsheets' readers as a module, kvaltool-spreadsheets.so, so that
// kvaltool loads minizip, expat and FreeXL only when persons import reads a
// class list. kvaltool links spreadsheets_on_demand.cpp, which gives
// spreadsheet_rows.h's functions by loading the module; the module holds
// the real ones.
#pragma once

#include <string>
#include <string_view>

#include "common/module_loader.h"
#include "tools/station/spreadsheet_rows.h"

namespace kv::tools {

inline constexpr const char* kSpreadsheetsModule = "kvaltool-spreadsheets.so";
inline constexpr const char* kSpreadsheetsModuleEntry = "kv_tools_spreadsheets_module";

// spreadsheet_rows.h's functions, in its order.
struct SpreadsheetsModule {
  common::ModuleStamp stamp;
  SpreadsheetKind (*spreadsheet_kind_of)(const std::string& path, std::string_view first_bytes);
  const char* (*spreadsheet_kind_name)(SpreadsheetKind kind);
  SheetReading (*read_spreadsheet)(const std::string& path, SpreadsheetKind kind);
};

}  // namespace kv::tools
