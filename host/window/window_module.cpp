// SPDX-License-Identifier: Apache-2.0
// The entry point of the window module (see host/window_loader.h).
#include <type_traits>

#include "host/front_end.h"
#include "host/window_loader.h"

extern "C" __attribute__((visibility("default"))) kv::host::FrontEnd* kv_make_window_front_end(
    const kv::host::HostOptions* options) {
  static_assert(std::is_same_v<decltype(&kv_make_window_front_end), kv::host::WindowModuleEntry>);
  return kv::host::MakeWindowFrontEnd(*options).release();
}
