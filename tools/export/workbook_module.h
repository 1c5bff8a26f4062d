// SPDX-License-Identifier: Apache-2.0
// The workbook's writer as a module, kvaltool-workbook.so, so that kvaltool
// loads libxlsxwriter (and the libcrypto it brings) only when analyse
// writes a workbook. kvaltool links workbook_on_demand.cpp, which gives
// WriteWorkbook by loading the module; the module holds the real one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/module_loader.h"
#include "tools/export/analysis_xlsx.h"

namespace kv::tools {

inline constexpr const char* kWorkbookModule = "kvaltool-workbook.so";
inline constexpr const char* kWorkbookModuleEntry = "kv_tools_workbook_module";

struct WorkbookModule {
  common::ModuleStamp stamp;
  std::string (*write_workbook)(const std::filesystem::path& path,
                                const std::vector<Sheet>& sheets);
};

}  // namespace kv::tools
