// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "web/router.h"

// Pages, scripts and pictures compiled into the binary (kv_embed_files in
// web/CMakeLists.txt), so a server needs no folder of its own and fetches
// nothing from the network.
namespace kv::web {

struct StaticFile {
  std::string_view path;  // "/editor.js"
  std::string_view content_type;
  std::string_view bytes;
};

// The file at `path` of the set as an answer (a page served at another
// address too, such as a folder's "/"); 500 when the set lacks it.
Response StaticFileResponse(std::span<const StaticFile> files, std::string_view path);

// A GET route for each file, open to sessions of `scope` ("" any session).
void AddStaticFiles(Router& router, std::span<const StaticFile> files, const std::string& scope);

}  // namespace kv::web
