// The results database on a PostgreSQL server (libpq), for a school's or
// a district's results: the same schema as the SQLite file, with dates as
// DATE. Collects take turns through a transaction lock, so several
// operators may collect at once.
#pragma once

#include <memory>
#include <string>

#include "tools/results_store.h"

namespace kv::tools {

// Connected to the server the URI names; nullptr and why in `error` (the
// URI's password left out) when it cannot be reached.
// The URI as messages show it: its password left out.
std::string ShownUri(const std::string& uri);

std::unique_ptr<ResultsStore> OpenPostgresResults(const std::string& uri, std::string& error);

}  // namespace kv::tools
