// SPDX-License-Identifier: Apache-2.0
#include "tools/export/workbook_module.h"

// C linkage keeps the symbol equal to kWorkbookModuleEntry; the static table outlives the call
// that returns its address.
extern "C" __attribute__((visibility("default"))) const void* kv_tools_workbook_module() {
  static const kv::tools::WorkbookModule table = {{KV_VERSION, sizeof(kv::tools::WorkbookModule)},
                                                  kv::tools::WriteWorkbook};
  return &table;
}
