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

ResultsFilesReading ReadResultsFiles(const std::vector<std::string>& paths,
                                     const std::function<void(const std::string&)>& on_problem) {
  ResultsFilesReading reading;
  const auto report = [&](const std::string& problem) {
    ++reading.problem_count;
    if (on_problem) {
      on_problem(problem);
    } else {
      reading.problems.push_back(problem);
    }
  };
  for (const std::string& path : paths) {
    std::string error;
    common::InputFile file;
    if (!file.Open(path, error)) {
      reading.failures.push_back(error);
      continue;
    }
    std::error_code failed;
    std::filesystem::path absolute = std::filesystem::absolute(path, failed).lexically_normal();
    if (failed) absolute = path;
    const std::string station = absolute.parent_path().filename().string();
    ResultsScanner scanner(
        [&file, &error](char* buffer, std::size_t most) { return file.Read(buffer, most, error); });
    // The problems before the first table, held back while the file may
    // turn out to be no results file at all, which is then said once; too
    // many of them are said as they come.
    std::vector<std::string> held;
    std::string first_problem;
    bool table_found = false;
    bool held_back = true;
    const auto release = [&] {
      for (const std::string& line : held) report(line);
      held.clear();
      held_back = false;
    };
    const auto problem = [&](const std::string& what) {
      if (first_problem.empty()) first_problem = what;
      if (!held_back) return report(path + ": " + what);
      held.push_back(path + ": " + what);
      if (held.size() >= kMostHeldProblems) release();
    };
    bool read = true;
    for (bool more = true; more;) {
      switch (scanner.Next()) {
        case ResultsScanner::Step::Table: {
          CandidateTable& table = scanner.table();
          table_found = true;
          if (held_back) release();
          // The reader takes any day 1 to 31 of any month.
          if (!common::ParseIsoDate(table.date)) {
            report(text::TrFormat(
                "{1}: the results table at byte {2}: its date {3} is no day of the calendar; "
                "skipped",
                {path, text::Arg(static_cast<long long>(table.offset)), table.date}));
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
          reading.failures.push_back(error);
          read = false;
          more = false;
          continue;
        case ResultsScanner::Step::End:
          more = false;
          continue;
      }
    }
    if (read && !table_found && !first_problem.empty()) {
      reading.failures.push_back(
          text::TrFormat("{1}: not a results file of the station: {2}", {path, first_problem}));
    }
  }
  return reading;
}

}  // namespace kv::results
