// SPDX-License-Identifier: Apache-2.0
// The whole library on one printable page for reviewing a test before the
// lesson: every task as the station draws it, its regions numbered and the
// correct one marked, with its number, mode and texts.
#pragma once

#include <string>
#include <vector>

#include "common/outcome.h"
#include "tools/library/library_reader.h"

namespace kv::tools {

// The page (self-contained HTML); tasks that cannot be drawn get a card
// saying why, and `faults` hears the why ("task N: ...").
std::string LibrarySheetHtml(const LibraryFile& library, const std::string& name,
                             const common::Notes& faults);

}  // namespace kv::tools
