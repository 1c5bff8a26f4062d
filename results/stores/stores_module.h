// SPDX-License-Identifier: Apache-2.0
// The results databases as a module, kvaltool-stores.so, so that kvaltool
// loads SQLite and libpq (with what libpq brings: Kerberos, LDAP, TLS)
// only for the commands that open a database. kvaltool links
// stores_on_demand.cpp, which gives results_database.h's functions by
// loading the module on their first call; the module holds the real ones.
#pragma once

#include <string>
#include <vector>

#include "common/module_loader.h"
#include "results/stores/results_database.h"

namespace kv::results {

inline constexpr const char* kStoresModule = "kvaltool-stores.so";
inline constexpr const char* kStoresModuleEntry = "kv_results_stores_module";

// results_database.h's functions, in its order.
struct StoresModule {
  common::ModuleStamp stamp;
  common::Outcome<void> (*database_named)(const std::string& target);
  common::Outcome<CollectCounts> (*collect_into_database)(
      const std::string& target, const std::vector<CollectedTable>& tables);
  std::string (*shown_database)(const std::string& target);
  common::Outcome<StoredSittings> (*read_database)(const std::string& target);
};

}  // namespace kv::results
