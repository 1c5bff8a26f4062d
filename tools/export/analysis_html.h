// SPDX-License-Identifier: Apache-2.0
// The item analysis as one self-contained page for a teacher to look at
// and print: charts of the marks and of each task's share correct, then a
// card per task with its picture as the station draws it and how many
// chose each region.
#pragma once

#include <string>

#include "common/outcome.h"
#include "results/item_analysis.h"
#include "tools/library/library_reader.h"

namespace kv::tools {

// `library` may be null: the cards then have no pictures. Tasks whose
// pictures cannot be drawn are heard by `notes` as met.
std::string AnalysisHtml(const results::Analysis& analysis, const LibraryFile* library,
                         const std::string& source, const common::Notes& notes);

}  // namespace kv::tools
