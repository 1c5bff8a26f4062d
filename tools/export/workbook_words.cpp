// SPDX-License-Identifier: Apache-2.0
// WorkbookWords apart from the workbook's writer: it needs no libxlsxwriter,
// and analyse asks for it for CSV alone too.
#include "common/messages.h"
#include "tools/export/analysis_xlsx.h"

namespace kv::tools {

SheetWords WorkbookWords() {
  return [](const char* english) { return std::string(text::Tr(english)); };
}

}  // namespace kv::tools
