// SPDX-License-Identifier: Apache-2.0
// results_database.h's functions for kvaltool: each loads kvaltool-stores.so
// on its first call and calls the module's. When the module cannot be
// loaded, each says so where it says why a database cannot be used.
#include "results/stores/results_database.h"
#include "results/stores/stores_module.h"

namespace kv::results {

namespace {

const StoresModule* Stores(std::string& why) {
  return common::LoadModuleTable<StoresModule>(kStoresModule, kStoresModuleEntry, why);
}

}  // namespace

common::Outcome<void> DatabaseNamed(const std::string& target) {
  std::string why;
  const StoresModule* stores = Stores(why);
  if (!stores) return common::Said(why);
  return stores->database_named(target);
}

common::Outcome<CollectCounts> CollectIntoDatabase(const std::string& target,
                                                   const std::vector<CollectedTable>& tables) {
  std::string why;
  const StoresModule* stores = Stores(why);
  if (!stores) return common::Said(why);
  return stores->collect_into_database(target, tables);
}

// As for a database that is refused: never the text, which may hold a
// password.
std::string ShownDatabase(const std::string& target) {
  std::string why;
  const StoresModule* stores = Stores(why);
  return stores ? stores->shown_database(target) : "--db";
}

common::Outcome<StoredSittings> ReadDatabase(const std::string& target) {
  std::string why;
  const StoresModule* stores = Stores(why);
  if (!stores) return common::Said(why);
  return stores->read_database(target);
}

}  // namespace kv::results
