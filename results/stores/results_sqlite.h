// SPDX-License-Identifier: Apache-2.0
// The results database in an SQLite file: WAL mode, so readers never wait
// for a collect, and a busy timeout, so collects by several operators at
// once take turns instead of failing.
#pragma once

#include <memory>
#include <string>

#include "results/results_store.h"

namespace kv::results {

// "" when the path names a regular file or nothing, else why it is no
// database.
std::string RefusedSqliteFile(const std::string& path);

// The file opened, made when `create` and it is not there, its messages
// naming it `shown`; nullptr and why in `error` when it cannot be.
std::unique_ptr<ResultsStore> OpenSqliteResults(const std::string& path, const std::string& shown,
                                                bool create, std::string& error);

}  // namespace kv::results
