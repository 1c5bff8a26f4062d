// SPDX-License-Identifier: Apache-2.0
// WriteWorkbook for kvaltool: loads kvaltool-workbook.so on its first call;
// when it cannot be loaded, no workbook is written and that is why.
#include "tools/export/analysis_xlsx.h"
#include "tools/export/workbook_module.h"

namespace kv::tools {

std::string WriteWorkbook(const std::filesystem::path& path, const std::vector<Sheet>& sheets) {
  std::string why;
  const WorkbookModule* workbook =
      common::LoadModuleTable<WorkbookModule>(kWorkbookModule, kWorkbookModuleEntry, why);
  return workbook ? workbook->write_workbook(path, sheets) : path.string() + ": " + why;
}

}  // namespace kv::tools
