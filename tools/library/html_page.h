// SPDX-License-Identifier: Apache-2.0
// Pieces of the self-contained HTML pages kvaltool writes: the page frame
// with its styles and a policy that lets nothing be fetched, and a task's
// picture as the station draws it with its answer regions outlined over
// it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"
#include "library/task_record.h"
#include "web/html_writer.h"

namespace kv::tools {

// A whole page (UTF-8) around what `body` writes; `styles` join the shared
// ones.
std::string HtmlPage(std::string_view title, web::Markup styles,
                     const std::function<void(web::HtmlWriter&)>& body);

// Writes the task's picture as an inline SVG, shown at 4:3 as the monitor
// shows every mode: the station's own drawing as an embedded PNG, each
// answer region outlined (the correct one in green, thicker) with its
// label. Done, or nothing written and why the picture cannot be drawn.
common::Outcome<void> WriteTaskPicture(web::HtmlWriter& html, const program::TaskRecord& record,
                                       const std::vector<std::string>& region_labels);

}  // namespace kv::tools
