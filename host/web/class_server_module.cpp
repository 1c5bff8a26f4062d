// SPDX-License-Identifier: Apache-2.0
// The entry point of the class server module (see host/class_server_loader.h).
#include <type_traits>

#include "host/class_server_loader.h"
#include "host/web/class_server.h"

extern "C" __attribute__((visibility("default"))) int kv_run_class_server(
    const kv::host::HostOptions* options, const char* program_path) {
  static_assert(std::is_same_v<decltype(&kv_run_class_server), kv::host::ClassServerEntry>);
  return kv::host::ServeClass(*options, program_path);
}
