// SPDX-License-Identifier: Apache-2.0
#include "results/results_files.h"

#include <filesystem>

#include "common/civil_date.h"
#include "common/messages.h"
#include "common/whole_file.h"
#include "results/digest.h"

namespace kv::results {

namespace {

// Problems held back before a file's first table, at most.
constexpr std::size_t kMostHeldProblems = 100;

}  // namespace

// Runs each file through a scanner in turn, gathering sound tables into one reading and passing
// damage to `on_problem`. Whole-file failures collect apart and do not stop the loop, so one call
// names every failing file. A single failure makes the result the failures alone, though problems
// already reported have been heard by then.
common::Outcome<ResultsFilesReading> ReadResultsFiles(const std::vector<std::string>& paths,
                                                      const common::Notes& on_problem) {
  ResultsFilesReading reading;
  common::Diagnostics failures;
  const auto report = [&](const common::Diagnostic& problem) {
    ++reading.problem_count;
    if (on_problem) on_problem(problem);
  };
  for (const std::string& path : paths) {
    std::string error;
    common::InputFile file;
    if (!file.Open(path, error)) {
      failures.push_back(common::Said(error));
      continue;
    }
    std::error_code failed;
    // Folding dots makes the parent a real folder name: /data/s1/../s2/r.txt gives station s2.
    std::filesystem::path absolute = std::filesystem::absolute(path, failed).lexically_normal();
    if (failed) absolute = path;
    const std::string station = absolute.parent_path().filename().string();
    // The scanner's reads leave their reason in `error`, which the ReadFailed step below takes up.
    ResultsScanner scanner(
        [&file, &error](char* buffer, std::size_t most) { return file.Read(buffer, most, error); });
    // The problems before the first table, held back while the file may
    // turn out to be no results file at all, which is then said once; too
    // many of them are said as they come.
    common::Diagnostics held;
    std::string first_problem;
    bool table_found = false;
    bool held_back = true;
    // Once released, later problems go straight to `report`, so the order found is kept.
    const auto release = [&] {
      for (const common::Diagnostic& line : held) report(line);
      held.clear();
      held_back = false;
    };
    const auto problem = [&](const std::string& what) {
      if (first_problem.empty()) first_problem = what;
      if (!held_back) return report({path, 0, what});
      held.push_back({path, 0, what});
      // With 99 problems and no table, none is reported or counted; the 100th releases them all.
      if (held.size() >= kMostHeldProblems) release();
    };
    bool read = true;
    for (bool more = true; more;) {
      switch (scanner.Next()) {
        case ResultsScanner::Step::Table: {
          CandidateTable& table = scanner.table();
          table_found = true;
          // A table proves this is a results file, so the held problems come out before anything
          // said about the table itself.
          if (held_back) release();
          // The reader takes any day 1 to 31 of any month.
          if (!common::ParseIsoDate(table.date)) {
            // Goes to `report` directly, as nothing is held any more. `table_found` is already
            // set, so a file whose only tables have impossible dates, such as 31 February, is not
            // refused.
            report(common::Said(text::TrFormat(
                "{1}: the results table at byte {2}: its date {3} is no day of the calendar; "
                "skipped",
                {path, text::Arg(static_cast<long long>(table.offset)), table.date})));
            continue;
          }
          CollectedTable collected;
          collected.digest = results::Sha256Hex(scanner.table_bytes());
          collected.table = std::move(table);
          collected.file = absolute.string();
          collected.station = station;
          reading.tables.push_back(std::move(collected));
          continue;
        }
        case ResultsScanner::Step::Problem:
          problem(scanner.problem().what);
          continue;
        case ResultsScanner::Step::ReadFailed:
          failures.push_back(common::Said(error));
          read = false;
          more = false;
          continue;
        case ResultsScanner::Step::End:
          more = false;
          continue;
      }
    }
    // A file with neither tables nor problems, such as an empty one, passes silently. After a read
    // failure this is skipped, so the file fails once.
    if (read && !table_found && !first_problem.empty()) {
      failures.push_back(common::Said(
          text::TrFormat("{1}: not a results file of the station: {2}", {path, first_problem})));
    }
  }
  if (!failures.empty()) return failures;
  return reading;
}

}  // namespace kv::results
