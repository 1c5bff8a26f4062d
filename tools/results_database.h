// The results database named on a command line: a PostgreSQL connection
// URI (postgresql://... or postgres://...) or else an SQLite file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/results_csv.h"
#include "tools/results_files.h"

namespace kv::tools {

struct CollectCounts {
  std::size_t added = 0;  // sittings new to the database
  std::size_t known = 0;  // tables that were there already
};

// Adds the tables in one transaction: "" when all are stored, else why
// not, and the database is as it was (an SQLite file that this collect
// made is removed again).
std::string CollectIntoDatabase(const std::string& target, const std::vector<CollectedTable>& tables,
                                CollectCounts& counts);

// The target as messages show it: a URI's password left out.
std::string ShownDatabase(const std::string& target);

// Every sitting of the database; "" or why they cannot be read.
std::string ReadDatabase(const std::string& target, std::vector<CandidateTable>& sittings);

}  // namespace kv::tools
