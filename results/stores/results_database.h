// SPDX-License-Identifier: Apache-2.0
// The results database named on a command line: a PostgreSQL database
// (a postgresql:// or postgres:// URI, the scheme in any case, or libpq's
// key=value connection string) or else an SQLite file. Any other URI, an
// SQLite URI (file:...) too, is refused rather than taken as a file name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "results/results_files.h"
#include "results/results_store.h"
#include "results/results_table.h"

namespace kv::results {

struct CollectCounts {
  std::size_t added = 0;        // sittings new to the database
  std::size_t known = 0;        // tables that were there already
  long long upgraded_from = 0;  // the schema version the database had, when it was upgraded
  std::size_t told_apart = 0;   // sittings the upgrade found kept as one with another
};

// Done when the target can name a database, else why not (never its text
// when that may hold a password).
common::Outcome<void> DatabaseNamed(const std::string& target);

// Adds the tables in one transaction: what was added when all are stored,
// else why not, and the database is as it was (a new SQLite file is put
// in its place only once it holds them all). The tables as
// ReadResultsFiles gives them.
common::Outcome<CollectCounts> CollectIntoDatabase(const std::string& target,
                                                   const std::vector<CollectedTable>& tables);

// The target as messages show it: an SQLite file as given, a PostgreSQL
// database by its database, host and port.
std::string ShownDatabase(const std::string& target);

struct StoredSittings {
  std::vector<CandidateTable> sittings;
  std::vector<SittingOrigin> origins;  // one for each sitting
};

// Every sitting of the database and where it came from, or why they
// cannot be read.
common::Outcome<StoredSittings> ReadDatabase(const std::string& target);

}  // namespace kv::results
