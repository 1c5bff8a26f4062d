// SPDX-License-Identifier: Apache-2.0
#include "results/stores/results_database.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <utility>

#include "common/messages.h"
#include "results/results_store.h"
#include "results/stores/results_postgres.h"
#include "results/stores/results_sqlite.h"
#include "results/table_identity.h"

namespace kv::results {

namespace {

// An SQLite file that a failed collect made is taken away with its
// journal files, so a failed collect leaves nothing behind.
void RemoveMadeFile(const std::string& path) {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::remove(path + suffix, ignored);
  }
}

// A new empty file beside `target`, its mode as the umask gives it; "" and
// why in `error` when none can be made.
std::string MakeFileBeside(const std::string& target, std::string& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = target + ".new-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) break;
  }
  error = text::TrFormat("{1}: cannot be made: {2}", {target, std::strerror(errno)});
  return "";
}

// `made` put at `target` unless something is there: 0, EEXIST or another
// errno.
int PutInPlace(const std::string& made, const std::string& target) {
  if (renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: a hard link refuses as well.
  if (link(made.c_str(), target.c_str()) != 0) return errno;
  unlink(made.c_str());
  return 0;
}

// The tables stored in one transaction of the store; "" or why not.
std::string StoreAll(ResultsStore& store, const std::vector<CollectedTable>& tables,
                     CollectCounts& counts) {
  counts = {};
  SchemaUpgrade upgrade;
  std::string error = store.Begin(upgrade);
  if (!error.empty()) return error;
  error = store.StoreTables(tables, TableOrdinals(tables), counts.added);
  if (!error.empty()) {
    store.Rollback();
    counts = {};
    return error;
  }
  counts.known = tables.size() - counts.added;
  error = store.Commit();
  if (!error.empty()) {
    counts = {};
    return error;
  }
  counts.upgraded_from = upgrade.from_version;
  counts.told_apart = upgrade.told_apart;
  return "";
}

// "" when the target can name a database, else why not.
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

std::string Collect(const std::string& target, const std::vector<CollectedTable>& tables,
                    CollectCounts& counts) {
  counts = {};
  std::string error = RefusedDatabase(target);
  if (!error.empty()) return error;
  if (NamesPostgres(target)) {
    const std::unique_ptr<ResultsStore> store = OpenPostgresResults(target, error);
    return store ? StoreAll(*store, tables, counts) : error;
  }
  // A new file is made whole beside its place and then put there, so a
  // collect that fails leaves nothing behind and collects at once never
  // see a half-made file; when another collect put one there meanwhile,
  // this one collects into that.
  std::error_code ignored;
  if (!std::filesystem::exists(std::filesystem::symlink_status(target, ignored))) {
    const std::string made = MakeFileBeside(target, error);
    if (made.empty()) return error;
    std::unique_ptr<ResultsStore> store = OpenSqliteResults(made, target, true, error);
    if (store) error = StoreAll(*store, tables, counts);
    store.reset();  // the journal files go with the last connection
    const int put = error.empty() ? PutInPlace(made, target) : 0;
    if (error.empty() && put == 0) return "";
    RemoveMadeFile(made);
    counts = {};
    if (!error.empty()) return error;
    if (put != EEXIST)
      return text::TrFormat("{1}: cannot be made: {2}", {target, std::strerror(put)});
  }
  const std::unique_ptr<ResultsStore> store = OpenSqliteResults(target, target, false, error);
  return store ? StoreAll(*store, tables, counts) : error;
}

}  // namespace

common::Outcome<void> DatabaseNamed(const std::string& target) {
  std::string refused = RefusedDatabase(target);
  if (!refused.empty()) return common::Said(std::move(refused));
  return {};
}

common::Outcome<CollectCounts> CollectIntoDatabase(const std::string& target,
                                                   const std::vector<CollectedTable>& tables) {
  CollectCounts counts;
  std::string error = Collect(target, tables, counts);
  if (!error.empty()) return common::Said(std::move(error));
  return counts;
}

std::string ShownDatabase(const std::string& target) {
  if (!RefusedDatabase(target).empty()) return "--db";
  return NamesPostgres(target) ? ShownPostgres(target) : target;
}

common::Outcome<StoredSittings> ReadDatabase(const std::string& target) {
  std::string error = RefusedDatabase(target);
  if (!error.empty()) return common::Said(std::move(error));
  const std::unique_ptr<ResultsStore> store = NamesPostgres(target)
                                                  ? OpenPostgresResults(target, error)
                                                  : OpenSqliteResults(target, target, false, error);
  if (!store) return common::Said(std::move(error));
  StoredSittings stored;
  error = store->ReadAll(stored.sittings, stored.origins);
  if (!error.empty()) return common::Said(std::move(error));
  return stored;
}

}  // namespace kv::results
