/*
 * Picks PostgreSQL or SQLite from the target's text and drives the store it opens. A collect opens
 * the store, begins, stores table after table and commits, or rolls back at the first error; a
 * read opens it and takes the sittings out. Errors travel as strings, an empty one meaning
 * success.
 */
#include "tools/results_database.h"

#include <filesystem>
#include <memory>

#include "tools/results_postgres.h"
#include "tools/results_sqlite.h"
#include "tools/results_store.h"

namespace kv::tools {

namespace {

bool IsPostgres(const std::string& target) {
  return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

// An SQLite file that a failed collect made is taken away with its
// journal files, so a failed collect leaves nothing behind.
void RemoveMadeFile(const std::string& path) {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::remove(path + suffix, ignored);
  }
}

}  // namespace

std::string CollectIntoDatabase(const std::string& target, const std::vector<CollectedTable>& tables,
                                CollectCounts& counts) {
  counts = {};
  std::string error;
  const bool postgres = IsPostgres(target);
  std::error_code ignored;
  // Asked before the open below, which creates a missing SQLite file; afterwards the two cases
  // would look alike.
  const bool made = !postgres && !std::filesystem::exists(target, ignored);
  std::unique_ptr<ResultsStore> store =
      postgres ? OpenPostgresResults(target, error) : OpenSqliteResults(target, true, error);
  if (store) error = store->Begin();
  if (store && error.empty()) {
    for (const CollectedTable& table : tables) {
      bool added = false;
      error = store->Store(table, added);
      if (!error.empty()) break;
      // The same table twice in `tables` counts once as added and once as known.
      ++(added ? counts.added : counts.known);
    }
    if (error.empty()) {
      error = store->Commit();
    } else {
      store->Rollback();
    }
  }
  // Closed before the removal below, so that SQLite is done with the file and its journals.
  // Closing also drops a transaction whose commit failed.
  store.reset();
  if (!error.empty()) {
    counts = {};
    if (made) RemoveMadeFile(target);
  }
  return error;
}

std::string ShownDatabase(const std::string& target) {
  return IsPostgres(target) ? ShownUri(target) : target;
}

std::string ReadDatabase(const std::string& target, std::vector<CandidateTable>& sittings) {
  sittings.clear();
  std::string error;
  std::unique_ptr<ResultsStore> store = IsPostgres(target)
                                            ? OpenPostgresResults(target, error)
                                            : OpenSqliteResults(target, false, error);
  if (!store) return error;
  error = store->ReadAll(sittings);
  if (!error.empty()) sittings.clear();
  return error;
}

}  // namespace kv::tools
