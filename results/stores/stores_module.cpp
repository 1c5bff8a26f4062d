// SPDX-License-Identifier: Apache-2.0
#include "results/stores/stores_module.h"

// Gives the loader the module's function table through an unmangled, visible symbol; the table is
// static, so the pointer stays valid after return.
extern "C" __attribute__((visibility("default"))) const void* kv_results_stores_module() {
  // Filled by position, so the entries must keep the order of StoresModule's fields.
  static const kv::results::StoresModule table = {{KV_VERSION, sizeof(kv::results::StoresModule)},
                                                  kv::results::DatabaseNamed,
                                                  kv::results::CollectIntoDatabase,
                                                  kv::results::ShownDatabase,
                                                  kv::results::ReadDatabase};
  return &table;
}
