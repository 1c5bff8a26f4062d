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

std::string RefusedDatabase(const std::string& target) {
  std::string why;
  const StoresModule* stores = Stores(why);
  return stores ? stores->refused_database(target) : why;
}

std::string CollectIntoDatabase(const std::string& target,
                                const std::vector<CollectedTable>& tables, CollectCounts& counts) {
  counts = {};
  std::string why;
  const StoresModule* stores = Stores(why);
  return stores ? stores->collect_into_database(target, tables, counts) : why;
}

// As for a database that is refused: never the text, which may hold a
// password.
std::string ShownDatabase(const std::string& target) {
  std::string why;
  const StoresModule* stores = Stores(why);
  return stores ? stores->shown_database(target) : "--db";
}

std::string ReadDatabase(const std::string& target, std::vector<CandidateTable>& sittings,
                         std::vector<SittingOrigin>& origins) {
  sittings.clear();
  origins.clear();
  std::string why;
  const StoresModule* stores = Stores(why);
  return stores ? stores->read_database(target, sittings, origins) : why;
}

}  // namespace kv::results
