// SPDX-License-Identifier: Apache-2.0
// The results database on a PostgreSQL server (libpq), for a school's or
// a district's results: the same schema as the SQLite file, with dates as
// DATE. Collects take turns through a transaction lock, so several
// operators may collect at once.
#pragma once

#include <memory>
#include <string>

#include "results/results_store.h"

namespace kv::results {

// Whether a database named on the command line is written as a
// PostgreSQL one: a URI (postgresql:// or postgres://, the scheme in any
// case) or libpq's key=value connection string.
bool NamesPostgres(const std::string& target);

// "" when libpq reads the target, else why not, without the text.
std::string RefusedPostgres(const std::string& target);

// The database as messages name it: its database, host and port, never
// the text, which may hold a password.
std::string ShownPostgres(const std::string& target);

// Connected to the server the target names; nullptr and why in `error`
// when it cannot be read or reached.
std::unique_ptr<ResultsStore> OpenPostgresResults(const std::string& target, std::string& error);

}  // namespace kv::results
