#include "web/static_files.h"

namespace kv::web {

void AddStaticFiles(Router& router, std::span<const StaticFile> files, const std::string& scope) {
  for (const StaticFile& file : files) {
    router.Add(Route{"GET", std::string(file.path), scope, 0, [file](const Request&) {
                       return Response::Bytes(std::string(file.content_type),
                                              std::string(file.bytes));
                     }});
  }
}

}  // namespace kv::web
