// SPDX-License-Identifier: Apache-2.0
#include "tools/library/jpeg_module.h"

// C linkage keeps the symbol's name equal to kJpegModuleEntry; the static table stays valid after
// the call.
extern "C" __attribute__((visibility("default"))) const void* kv_tools_jpeg_module() {
  static const kv::tools::JpegModule table = {{KV_VERSION, sizeof(kv::tools::JpegModule)},
                                              kv::tools::DecodeJpeg};
  return &table;
}
