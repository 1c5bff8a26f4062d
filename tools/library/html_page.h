// Pieces of the self-contained HTML pages kvaltool writes: escaped text,
// the page frame with its styles and a policy that lets nothing be
// fetched, and a task's picture as the station draws it with its answer
// regions outlined over it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/task_record.h"

namespace kv::tools {

// Text for HTML content and attribute values.
std::string HtmlEscaped(std::string_view text);

// A whole page (UTF-8) around the body; `styles` join the shared ones.
std::string HtmlPage(const std::string& title, const std::string& styles, const std::string& body);

// The task's picture as an inline SVG, shown at 4:3 as the monitor shows
// every mode: the station's own drawing as an embedded PNG, each answer
// region outlined (the correct one in green, thicker) with its label.
// nullopt and why in `error` when the picture cannot be drawn.
std::optional<std::string> TaskPictureSvg(const program::TaskRecord& record,
                                          const std::vector<std::string>& region_labels,
                                          std::string& error);

}  // namespace kv::tools
