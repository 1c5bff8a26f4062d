// SPDX-License-Identifier: Apache-2.0
#include "web/static_files.h"

namespace kv::web {

// Answers requests from a set of files held in memory, either by a linear search for one path or
// through a route registered for each file.
Response StaticFileResponse(std::span<const StaticFile> files, std::string_view path) {
  for (const StaticFile& file : files) {
    if (file.path == path) {
      return Response::Bytes(std::string(file.content_type), std::string(file.bytes));
    }
  }
  return Response::Text(500, "The page " + std::string(path) + " is missing from this build.\n");
}

void AddStaticFiles(Router& router, std::span<const StaticFile> files, const std::string& scope) {
  for (const StaticFile& file : files) {
    // The lambda copies the StaticFile but only its views, so the viewed bytes must outlive the
    // router.
    router.Add(Route{"GET", std::string(file.path), scope, 0, [file](const Request&) {
                       return Response::Bytes(std::string(file.content_type),
                                              std::string(file.bytes));
                     }});
  }
}

}  // namespace kv::web
