// SPDX-License-Identifier: Apache-2.0
// What a lab's shared folders say of its stations: each station's status
// file (kvalitor --status=FILE) and the tables of every results file, as one
// JSON object for the teacher's live page (kvaltool monitor, the class
// server's monitor).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kv::results {

// What the folders hold now: every status file (*.json) and
// the tables of every results file (*.res, also in kvalitor-spool/), as one
// JSON object: {"stations": [...], "tables": [...] (the latest 500, oldest
// first), "table_count", "marks": {"2": n, ...}, "problems": [...]}; a
// status file's text stands in it as a string, as the file holds it.
class LabState {
 public:
  explicit LabState(std::vector<std::filesystem::path> folders) : folders_(std::move(folders)) {}
  // Looks at the folders again; true when anything changed since the last
  // look. Only files whose size or time changed are read again.
  bool Refresh();
  const std::string& json() const { return json_; }

 private:
  struct Seen {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time{};
    std::string json;                 // a status file's
    std::vector<std::string> latest;  // a results file's last tables, as JSON
    std::map<char, int> marks;
    std::size_t tables = 0;
    std::string problem;
  };
  std::vector<std::filesystem::path> folders_;
  std::vector<std::pair<std::filesystem::path, Seen>> files_;
  std::string json_;
};

}  // namespace kv::results
