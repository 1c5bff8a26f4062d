// SPDX-License-Identifier: Apache-2.0
#include "results/lab_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "common/json_text.h"
#include "results/results_table.h"

namespace kv::results {

namespace {

namespace fs = std::filesystem;
// Bounds the one buffer a status file is read into; text beyond 64 KiB is cut off.
constexpr std::uintmax_t kLargestStatusBytes = 64 * 1024;
// Caps the tables taken from each file and, again, the tables in the finished JSON.
constexpr std::size_t kTablesShown = 500;

// A regular file opened for reading without waiting on it (a FIFO or a
// device in the folder is none of ours); -1 otherwise.
int OpenRegular(const fs::path& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOFOLLOW refuses a
  // symbolic link. The type is then checked on the descriptor, so it holds for the file really
  // opened even if the path changes meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  struct stat status {};
  if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Repeats a read that a signal interrupted; otherwise gives the byte count, 0 at the end of the
// file, or -1 with errno set.
long long ReadSome(int fd, char* buffer, std::size_t most) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, most);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool IsStatusFile(const fs::path& path) {
  return path.extension() == ".json";
}
bool IsResultsFile(const fs::path& path) {
  return path.extension() == ".res";
}

// The files to look at: status and results files of each folder, and the
// tables a station kept in its spool.
std::vector<fs::path> FilesOf(const std::vector<fs::path>& folders) {
  std::vector<fs::path> files;
  for (const fs::path& folder : folders) {
    for (const fs::path& place : {folder, folder / "kvalitor-spool"}) {
      std::error_code error;
      // The error-code forms do not throw, so a folder that is missing or has no spool simply adds
      // nothing. Deeper subfolders are not searched.
      for (fs::directory_iterator it(place, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        std::error_code kind_error;
        if (!it->is_regular_file(kind_error)) continue;
        if (IsStatusFile(path) || IsResultsFile(path)) files.push_back(path);
      }
    }
  }
  // Directory order is unspecified; sorting keeps stations and tables in the same order from one
  // look to the next.
  std::sort(files.begin(), files.end());
  return files;
}

std::string TableJson(const CandidateTable& table, const std::string& file) {
  return "{\"number\":" + std::to_string(table.personal_number) +
         ",\"name\":" + text::JsonString(table.name) + ",\"mark\":\"" + std::string(1, table.mark) +
         "\",\"score\":" + std::to_string(table.score) +
         ",\"tasks\":" + std::to_string(table.tasks) +
         ",\"seconds\":" + std::to_string(table.seconds) +
         ",\"date\":" + text::JsonString(table.date) + ",\"file\":" + text::JsonString(file) + "}";
}

}  // namespace

// Builds a new file list, reusing the entries of unchanged files, then composes the whole JSON
// from that list.
bool LabState::Refresh() {
  std::vector<std::pair<fs::path, Seen>> files;
  bool changed = false;
  for (const fs::path& path : FilesOf(folders_)) {
    std::error_code error;
    Seen seen;
    // Size and time are taken before the contents are read, so a file that grows during the read
    // differs at the next look and is read again. A file that vanished since the listing is
    // skipped.
    seen.size = fs::file_size(path, error);
    if (!error) seen.time = fs::last_write_time(path, error);
    if (error) continue;
    const auto before = std::find_if(files_.begin(), files_.end(),
                                     [&](const auto& entry) { return entry.first == path; });
    if (before != files_.end() && before->second.size == seen.size &&
        before->second.time == seen.time) {
      // The old entry may be emptied by the move because files_ is replaced after this loop.
      files.emplace_back(path, std::move(before->second));
      continue;
    }
    changed = true;
    const int fd = OpenRegular(path);
    if (fd < 0) {
      if (IsResultsFile(path)) seen.problem = path.string() + ": " + std::strerror(errno);
      // Kept with its size and time, so the open is not tried again until one of them changes.
      files.emplace_back(path, std::move(seen));
      continue;
    }
    if (IsStatusFile(path)) {
      std::string text(kLargestStatusBytes, '\0');
      const long long n = ReadSome(fd, text.data(), text.size());
      ::close(fd);
      // Left out of the list, so the next look finds no earlier entry and reads it again.
      if (n < 0) continue;
      text.resize(static_cast<std::size_t>(n));
      seen.json = std::move(text);
    } else {
      // The scanner reads through fd, which must stay open until the loop below has ended.
      ResultsScanner scanner(
          [fd](char* buffer, std::size_t most) { return ReadSome(fd, buffer, most); });
      const std::string name = path.filename().string();
      for (ResultsScanner::Step step = scanner.Next();
           step != ResultsScanner::Step::End && step != ResultsScanner::Step::ReadFailed;
           step = scanner.Next()) {
        if (step != ResultsScanner::Step::Table) continue;
        ++seen.tables;
        ++seen.marks[scanner.table().mark];
        seen.latest.push_back(TableJson(scanner.table(), name));
        // Trimming waits for 1001 entries and then drops the oldest 501, so the erase does not run
        // for every table. The counts above still cover the dropped ones.
        if (seen.latest.size() > 2 * kTablesShown) {
          seen.latest.erase(seen.latest.begin(), seen.latest.end() - kTablesShown);
        }
      }
      ::close(fd);
    }
    files.emplace_back(path, std::move(seen));
  }
  // Catches deletions: with three files before and two now, no file was read again, yet the
  // content changed.
  changed = changed || files.size() != files_.size();
  files_ = std::move(files);

  // Status files: their age tells a station that stopped writing.
  const auto now = fs::file_time_type::clock::now();
  std::string stations;
  // Points into files_, which must not be altered until the JSON is composed.
  std::vector<const std::string*> tables;
  std::string problems;
  std::size_t table_count = 0;
  // Starting at 0 puts these four marks in the output even when no table has them.
  std::map<char, int> marks = {{'2', 0}, {'3', 0}, {'4', 0}, {'5', 0}};
  for (const auto& [path, seen] : files_) {
    // The folder's name is kept to tell apart files of the same name in different folders.
    const std::string name = (path.parent_path().filename() / path.filename()).string();
    if (IsStatusFile(path)) {
      const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - seen.time).count();
      // A file time ahead of this clock would give a negative age, so it is raised to 0.
      stations += (stations.empty() ? "" : ",") + std::string("{\"file\":") +
                  text::JsonString(name) +
                  ",\"age_seconds\":" + std::to_string(std::max<long long>(0, age)) +
                  ",\"status\":" + text::JsonString(seen.json) + "}";
      continue;
    }
    if (!seen.problem.empty())
      problems += (problems.empty() ? "" : ",") + text::JsonString(seen.problem);
    // An entry can hold up to 1000 tables between trims; only its last 500 are taken.
    const std::size_t keep = std::min(seen.latest.size(), kTablesShown);
    for (std::size_t i = seen.latest.size() - keep; i < seen.latest.size(); ++i) {
      tables.push_back(&seen.latest[i]);
    }
    table_count += seen.tables;
    for (const auto& [mark, count] : seen.marks) marks[mark] += count;
  }
  // The latest tables of all files, oldest first: each file's in its order.
  std::string latest;
  // With 400 and 300 tables in two files, from is 200: the first file's last 200 and all 300 of
  // the second are shown, while table_count stays 700.
  const std::size_t from = tables.size() > kTablesShown ? tables.size() - kTablesShown : 0;
  for (std::size_t i = from; i < tables.size(); ++i)
    latest += (latest.empty() ? "" : ",") + *tables[i];
  std::string mark_counts;
  for (const auto& [mark, count] : marks) {
    mark_counts +=
        (mark_counts.empty() ? "" : ",") + std::string("\"") + mark + "\":" + std::to_string(count);
  }
  const std::string json = "{\"stations\":[" + stations + "],\"tables\":[" + latest +
                           "],\"table_count\":" + std::to_string(table_count) + ",\"marks\":{" +
                           mark_counts + "},\"problems\":[" + problems + "]}";
  // The ages move every second; only what the files say counts as a change.
  changed = changed || json_.empty();
  // Stored even when the result is false, so json() has current ages after each look.
  json_ = json;
  return changed;
}

}  // namespace kv::results
