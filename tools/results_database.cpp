/*
 * Takes collected tables into a results database and reads sittings back, whichever kind of store
 * the target names. Both ways go through Open, which refuses a target before anything is opened
 * and then picks PostgreSQL or SQLite. A collect runs Begin, one Store for each table, then
 * Commit, or Rollback when a Store fails.
 */
#include "tools/results_database.h"

#include <filesystem>
#include <memory>
#include <regex>

#include "common/messages.h"
#include "tools/results_postgres.h"
#include "tools/results_sqlite.h"
#include "tools/results_store.h"
#include "tools/table_identity.h"

namespace kv::tools {

namespace {

// An SQLite file that a failed collect made is taken away with its
// journal files, so a failed collect leaves nothing behind.
void RemoveMadeFile(const std::string& path) {
  // Errors are dropped because some of these files may not exist, and the caller already has the
  // error that matters.
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::remove(path + suffix, ignored);
  }
}

std::unique_ptr<ResultsStore> Open(const std::string& target, bool create, std::string& error) {
  error = RefusedDatabase(target);
  if (!error.empty()) return nullptr;
  return NamesPostgres(target) ? OpenPostgresResults(target, error)
                               : OpenSqliteResults(target, create, error);
}

}  // namespace

std::string RefusedDatabase(const std::string& target) {
  if (NamesPostgres(target)) return RefusedPostgres(target);
  if (target.empty()) return text::Tr("--db: no database is named");
  // A scheme, as in file:r.db?mode=memory or a mistyped postgresql://:
  // only the scheme is shown, as the rest may hold a password.
  static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
  std::smatch found;
  if (std::regex_search(target, found, scheme)) {
    return text::TrFormat(
        "--db: a URI of the scheme {1} is no database kvaltool knows (postgresql:// is); an "
        "SQLite file of such a name is given as ./NAME",
        {found.str(0)});
  }
  return RefusedSqliteFile(target);
}

std::string CollectIntoDatabase(const std::string& target, const std::vector<CollectedTable>& tables,
                                CollectCounts& counts) {
  counts = {};
  std::error_code ignored;
  // Asked before Open, which may create the file. The link itself is looked at, not what it points
  // to, so a dangling link counts as existing and is not removed after a failure.
  const bool made = !NamesPostgres(target) &&
                    !std::filesystem::exists(std::filesystem::symlink_status(target, ignored));
  std::string error;
  std::unique_ptr<ResultsStore> store = Open(target, true, error);
  SchemaUpgrade upgrade;
  if (store) error = store->Begin(upgrade);
  if (store && error.empty()) {
    const std::vector<int> ordinals = TableOrdinals(tables);
    for (std::size_t k = 0; k < tables.size(); ++k) {
      bool added = false;
      error = store->Store(tables[k], ordinals[k], added);
      if (!error.empty()) break;
      ++(added ? counts.added : counts.known);
    }
    if (error.empty()) {
      error = store->Commit();
    } else {
      store->Rollback();
    }
  }
  // The store is closed before its file may be deleted below.
  store.reset();
  if (!error.empty()) {
    // Tables counted before the failure were not kept, so the counts go back to zero.
    counts = {};
    if (made) RemoveMadeFile(target);
    return error;
  }
  counts.upgraded_from = upgrade.from_version;
  counts.told_apart = upgrade.told_apart;
  return "";
}

std::string ShownDatabase(const std::string& target) {
  // A refused target is not echoed, only the option's name.
  if (!RefusedDatabase(target).empty()) return "--db";
  return NamesPostgres(target) ? ShownPostgres(target) : target;
}

std::string ReadDatabase(const std::string& target, std::vector<CandidateTable>& sittings) {
  sittings.clear();
  std::string error;
  std::unique_ptr<ResultsStore> store = Open(target, false, error);
  if (!store) return error;
  error = store->ReadAll(sittings);
  if (!error.empty()) sittings.clear();
  return error;
}

}  // namespace kv::tools
