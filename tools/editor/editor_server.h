// SPDX-License-Identifier: Apache-2.0
// The editor's pages and its API on the web layer's router, over one
// station folder. Every route needs the "editor" scope. Requests and
// answers are JSON, pictures PNG; a request that is not understood gets
// 400 and a sentence saying why.
#pragma once

#include <functional>
#include <string>

#include "tools/editor/editor_folder.h"
#include "web/router.h"

namespace kv::tools::editor {

inline constexpr const char* kEditorScope = "editor";

// What the page's Try button does with a prepared folder: starts the
// station there; "" or why not.
using TryStarter = std::function<std::string(const std::filesystem::path& folder)>;

void AddEditorRoutes(web::Router& router, EditorFolder& folder, const TryStarter& try_starter);

}  // namespace kv::tools::editor
