// SPDX-License-Identifier: Apache-2.0
// The teacher's live page over a lab of ordinary stations: each station
// writes its status file (kvalitor --status=FILE) and its results file into
// shared folders; `kvaltool monitor FOLDER...` serves one page that shows
// every station and the tables as they land, and tells the page of each
// change within a second.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/outcome.h"

namespace kv::tools {

struct LabMonitorOptions {
  std::vector<std::filesystem::path> folders;
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
};

// Serves until SIGINT or SIGTERM, printing the page's address (with its
// token) first; why not when a folder is none or the address cannot be
// listened on.
common::Outcome<void> RunLabMonitor(const LabMonitorOptions& options);

}  // namespace kv::tools
