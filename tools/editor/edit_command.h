// kvaltool edit: the task editor in the browser over a station folder.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace kv::tools::editor {

// Adds the "edit" command; its run, when chosen, goes into `run`.
void AddEditCommand(CLI::App& app, std::function<int()>& run);

}  // namespace kv::tools::editor
