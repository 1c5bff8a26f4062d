/*
 * Reads results files and gathers their tables, each with a digest, its file and its station. A
 * file that cannot be read, or that yields problems and no table, becomes a failure, and the next
 * path is still tried. Damaged tables and impossible dates become problems, and the other tables
 * of that file are kept.
 */
#include "tools/results_files.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "common/messages.h"
#include "tools/sha256.h"
#include "tools/whole_file.h"

namespace kv::tools {

namespace {

// A date of the calendar; the reader takes any day 1 to 31 of any month.
bool RealDate(const std::string& date) {
  int year = 0, month = 0, day = 0;
  if (std::sscanf(date.c_str(), "%d-%d-%d", &year, &month, &day) != 3) return false;
  // Three numbers are not enough: 2023-02-30 scans well, but ok() is false for it.
  const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(month),
                                        std::chrono::day(day)};
  return ymd.ok();
}

}  // namespace

ResultsFilesReading ReadResultsFiles(const std::vector<std::string>& paths) {
  ResultsFilesReading reading;
  for (const std::string& path : paths) {
    std::string error;
    const auto bytes = ReadWholeFile(path, error);
    if (!bytes) {
      reading.failures.push_back(error);
      continue;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    ResultsReading tables = ReadResultsTables(text);
    if (tables.tables.empty() && !tables.problems.empty()) {
      reading.failures.push_back(text::TrFormat("{1}: not a results file of the station: {2}",
                                                {path, tables.problems.front().what}));
      continue;
    }
    for (const ResultsProblem& problem : tables.problems) {
      reading.problems.push_back(path + ": " + problem.what);
    }
    std::error_code failed;
    std::filesystem::path absolute = std::filesystem::absolute(path, failed).lexically_normal();
    if (failed) absolute = path;
    // The station is named by the folder that holds the file: /r/room5/results.txt gives room5.
    // The path is made absolute first, so that a bare file name has a folder too.
    const std::string station = absolute.parent_path().filename().string();
    for (CandidateTable& table : tables.tables) {
      if (!RealDate(table.date)) {
        reading.problems.push_back(text::TrFormat(
            "{1}: the results table at byte {2}: its date {3} is no day of the calendar; skipped",
            {path, text::Arg(static_cast<long long>(table.offset)), table.date}));
        continue;
      }
      CollectedTable collected;
      // Taken over the table's raw bytes, so the same table in a copied file gets the same digest.
      collected.digest = Sha256Hex(text.substr(table.offset, table.size));
      collected.table = std::move(table);
      collected.file = absolute.string();
      collected.station = station;
      reading.tables.push_back(std::move(collected));
    }
  }
  return reading;
}

}  // namespace kv::tools
