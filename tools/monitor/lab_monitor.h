// The teacher's live page over a lab of ordinary stations: each station
// writes its status file (kvalitor --status=FILE) and its results file into
// shared folders; `kvaltool monitor FOLDER...` serves one page that shows
// every station and the tables as they land, and tells the page of each
// change within a second.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kv::tools {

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

struct LabMonitorOptions {
  std::vector<std::filesystem::path> folders;
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
};

// Serves until SIGINT or SIGTERM, printing the page's address (with its
// token) first; the exit status.
int RunLabMonitor(const LabMonitorOptions& options);

}  // namespace kv::tools
