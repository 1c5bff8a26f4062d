// SPDX-License-Identifier: Apache-2.0
#include "results/table_identity.h"

#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kv::results {

// Numbers byte-identical tables within each reading of a file, then keeps one table for each pair
// of digest and number. TableOrdinals depends on the order of its input. DistinctTables calls it
// before it moves any table out.
std::vector<int> TableOrdinals(const std::vector<CollectedTable>& tables) {
  std::vector<int> ordinals;
  ordinals.reserve(tables.size());
  // The digests seen in the file being read, and how often; they stay in
  // `tables` meanwhile.
  std::unordered_map<std::string_view, int> seen;
  const CollectedTable* previous = nullptr;
  for (const CollectedTable& collected : tables) {
    if (previous == nullptr || previous->file != collected.file ||
        previous->table.offset >= collected.table.offset) {
      seen.clear();
    }
    // A digest not yet seen starts at 0, so A, B, A gives 0, 0, 1.
    ordinals.push_back(seen[collected.digest]++);
    previous = &collected;
  }
  return ordinals;
}

std::vector<CandidateTable> DistinctTables(std::vector<CollectedTable>&& tables) {
  const std::vector<int> ordinals = TableOrdinals(tables);
  std::vector<CandidateTable> distinct;
  distinct.reserve(tables.size());
  std::set<std::pair<std::string_view, int>> seen;
  for (std::size_t k = 0; k < tables.size(); ++k) {
    // Only `table` is moved out; the digest stays, because `seen` holds a view of it.
    if (seen.emplace(tables[k].digest, ordinals[k]).second) {
      distinct.push_back(std::move(tables[k].table));
    }
  }
  // The views go before the strings they point into.
  seen.clear();
  tables.clear();
  return distinct;
}

}  // namespace kv::results
