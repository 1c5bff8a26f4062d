// SPDX-License-Identifier: Apache-2.0
// The station's status for the operator, as JSON: what it is doing, who
// sits, which task of how many, the time left, the mark; the station's
// folder and host. Replaced in a status file (--status=FILE) whenever it
// changes, and sent by a seat to the class server.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv::host {

// {"state": "starting" | "identifying" | "testing" | "results", "candidate":
// name (testing and results only), "number", "task" (from 1), "tasks",
// "task_seconds_left", "test_seconds_left", "score", "mark", "folder",
// "host", "pid"}. place: what StationPlaceJson gave.
std::string StationStatusJson(std::string_view place);

// The status's last members, the station's folder, host and process, which
// a run keeps: taken once, so that the status made at every poll of the
// program asks the system nothing.
std::string StationPlaceJson();

// A status file replaced whole (a temporary file renamed over it) on each
// change, so a reader never sees half of one.
class StatusFile {
 public:
  explicit StatusFile(std::filesystem::path path) : path_(std::move(path)) {}
  // Writes the status when it differs from the last one written; "" or why
  // it could not (said once by the caller).
  std::string Update(const std::string& json);

 private:
  std::filesystem::path path_;
  std::string written_;
};

}  // namespace kv::host
