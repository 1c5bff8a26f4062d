/*
 * Carries out one analysis request from start to end: it reads the sittings from a database or
 * from results files, narrows them by date, station, library and personal number, has the figures
 * computed and writes them out. The text goes to the standard output and, when asked for, a page,
 * a workbook and CSV tables follow. The sittings and their origins run in parallel until the
 * choice is made. Messages go to the standard error, and the exit status gathers what went wrong:
 * some failures end the run at once, others let it finish with kFailure.
 */
#include "tools/commands/analyse_command.h"

#include <algorithm>
#include <map>
#include <iostream>
#include <optional>

#include "common/civil_date.h"
#include "common/exit_status.h"
#include "common/messages.h"
#include "library/task_record.h"
#include "tools/export/analysis_csv.h"
#include "tools/export/analysis_html.h"
#include "tools/export/analysis_tables.h"
#include "tools/export/analysis_text.h"
#include "tools/export/analysis_xlsx.h"
#include "tools/files/atomic_file.h"
#include "common/escaped_text.h"
#include "results/item_analysis.h"
#include "tools/library/library_identity.h"
#include "tools/library/library_reader.h"
#include "results/stores/results_database.h"
#include "results/results_files.h"
#include "results/table_identity.h"

namespace kv::tools {

namespace {

constexpr int kSuccess = common::kExitSuccess;
constexpr int kFailure = common::kExitFailure;
constexpr int kUsage = common::kExitUsage;

void Say(const std::string& what) { std::cerr << "kvaltool analyse: " << what << "\n"; }

// Keys stay at the position of their record: a record not located or not readable leaves a default
// key there rather than moving the later ones up.
std::vector<results::TaskKey> Keys(const LibraryFile& library) {
  std::vector<results::TaskKey> keys(library.records.size());
  for (std::size_t k = 0; k < library.records.size(); ++k) {
    if (!library.records[k].located) continue;
    const program::RecordReading reading = program::ReadTaskRecord(library.records[k].bytes);
    if (reading.fault != program::RecordFault::None) continue;
    keys[k] = {reading.record.ChoiceCount, reading.record.CorrectChoice};
  }
  return keys;
}

// The output written whole, or its failure said.
bool Written(const std::string& path, std::string_view bytes) {
  const std::string error = WriteFileAtomically(path, bytes);
  if (!error.empty()) Say(error);
  return error.empty();
}

}  // namespace

int Analyse(const AnalyseRequest& request) {
  for (const std::string* date : {&request.from, &request.to}) {
    // The strict form: the dates are compared as text with the tables'
    // dates, which have it.
    if (!date->empty() && !common::ParseIsoDate(*date)) {
      Say(text::TrFormat("{1}: not a date of the form YYYY-MM-DD", {common::EscapeControls(*date)}));
      return kUsage;
    }
  }
  int status = kSuccess;
  std::vector<CandidateTable> sittings;
  std::vector<results::SittingOrigin> origins;
  std::string source;
  if (!request.database.empty()) {
    source = results::ShownDatabase(request.database);
    // An empty string means success; the call then has filled sittings and origins, which the loop
    // below reads side by side.
    if (const std::string error = results::ReadDatabase(request.database, sittings, origins); !error.empty()) {
      Say(error);
      return kFailure;
    }
  } else {
    results::ResultsFilesReading reading = results::ReadResultsFiles(request.results_files, Say);
    // All failures are said before the run ends, so the user sees them in one go; mere problems
    // let it go on with the failing status.
    for (const std::string& failure : reading.failures) Say(failure);
    if (!reading.failures.empty()) return kFailure;
    if (reading.problem_count > 0) status = kFailure;
    if (!request.station.empty()) {
      std::erase_if(reading.tables,
                    [&request](const results::CollectedTable& table) { return table.station != request.station; });
    }
    sittings = results::DistinctTables(std::move(reading.tables));
    // Files give no origin, so default ones are made to keep origins[k] valid for each sitting in
    // the loop below.
    origins.resize(sittings.size());
    for (const std::string& file : request.results_files) source += (source.empty() ? "" : ", ") + file;
  }
  std::string library_digest;
  if (!request.library.empty()) {
    std::string error;
    library_digest = LibraryDigest(request.library, error);
    // An empty digest is the sign of failure here, which also lets the loop below take an empty
    // library_digest to mean that no library was named.
    if (library_digest.empty()) {
      Say(error);
      return kFailure;
    }
  }
  // The sittings chosen: dates, station, library, in the order read.
  std::vector<CandidateTable> chosen;
  std::map<std::string, std::size_t> libraries;  // known libraries of the chosen sittings
  std::size_t other_library = 0;
  for (std::size_t k = 0; k < sittings.size(); ++k) {
    CandidateTable& table = sittings[k];
    const results::SittingOrigin& origin = origins[k];
    if ((!request.from.empty() && table.date < request.from) || (!request.to.empty() && table.date > request.to)) {
      continue;
    }
    if (!request.station.empty() && !request.database.empty() &&
        std::find(origin.stations.begin(), origin.stations.end(), request.station) == origin.stations.end()) {
      continue;
    }
    if (!library_digest.empty() && !origin.library.empty() && origin.library != library_digest) {
      ++other_library;
      continue;
    }
    // A sitting collected without its library is taken as one of any.
    if (!origin.library.empty()) ++libraries[origin.library];
    chosen.push_back(std::move(table));
  }
  sittings = std::move(chosen);
  origins = {};
  // Only known libraries are counted, so sittings without one never cause this stop. Nor can it
  // occur when a library was named, as the filter above then leaves a single digest.
  if (libraries.size() > 1) {
    std::string which;
    for (const auto& [digest, count] : libraries) {
      which += (which.empty() ? "" : ", ") + ShortDigest(digest) + " (" +
               text::TrCount("{1} sitting", "{1} sittings", count, {text::Arg(static_cast<long long>(count))}) +
               ")";
    }
    Say(text::TrFormat("{1}: the sittings were sat with {2} different libraries ({3}); name the one to "
                       "analyse with --library",
                       {source, text::Arg(static_cast<long long>(libraries.size())), which}));
    return kFailure;
  }
  if (other_library > 0) {
    Say(text::TrCount("{1} sitting of another library left out", "{1} sittings of another library left out",
                      other_library, {text::Arg(static_cast<long long>(other_library))}));
  }
  if (request.sittings != SittingChoice::All) {
    // Per personal number the earliest sitting (or the latest), by date and
    // then in the order read.
    std::map<int, std::size_t> kept;
    for (std::size_t k = 0; k < sittings.size(); ++k) {
      // emplace leaves an existing entry alone and gives its place in at, so the first sitting
      // read for a number enters the map and later ones are compared with the one held there.
      const auto [at, added] = kept.emplace(sittings[k].personal_number, k);
      if (added) continue;
      const std::string& other = sittings[at->second].date;
      // On equal dates First keeps the sitting read earlier (<) and Last takes the one read later
      // (>=). With days 4, 2 and 4 for sittings 0, 1 and 2, First ends at 1 and Last at 2.
      if (request.sittings == SittingChoice::First ? sittings[k].date < other : sittings[k].date >= other) {
        at->second = k;
      }
    }
    std::vector<bool> keep(sittings.size());
    for (const auto& [number, k] : kept) keep[k] = true;
    std::size_t k = 0;
    // k is captured by reference and goes up once per table tested, which ties keep[k] to the
    // sitting at that place.
    std::erase_if(sittings, [&keep, &k](const CandidateTable&) { return !keep[k++]; });
    source += " (" +
              std::string(request.sittings == SittingChoice::First
                              ? text::Tr("the first sitting of each personal number")
                              : text::Tr("the last sitting of each personal number")) +
              ")";
  } else {
    source += " (" + std::string(text::Tr("every sitting of each personal number")) + ")";
  }
  for (const CandidateTable& table : sittings) {
    const auto correct = std::count_if(table.cells.begin(), table.cells.end(),
                                       [](const TaskCell& cell) { return cell.answer == Answer::Correct; });
    // A wrong total does not remove the sitting: the mismatch shows in the message and in the exit
    // status, and the figures are still given.
    if (correct != table.score) {
      Say(text::TrFormat("{1} {2} on {3}: the table gives the score {4}, but {5} of its answers are correct; "
                         "the figures count the answers",
                         {text::Arg(table.personal_number), common::EscapeControls(table.name), table.date,
                          text::Arg(table.score), text::Arg(static_cast<long long>(correct))}));
      status = kFailure;
    }
  }

  std::optional<LibraryFile> library;
  std::vector<results::TaskKey> keys;
  if (!request.library.empty()) {
    std::string error;
    library = ReadLibraryFile(request.library, error);
    if (!library) {
      Say(error);
      return kFailure;
    }
    // Keys are matched to records by position, so a library whose record count differs from
    // task_count is refused rather than risk keys at the wrong tasks.
    if (library->task_count <= 0 ||
        library->records.size() != static_cast<std::size_t>(library->task_count)) {
      Say(library->faults.empty()
              ? text::TrFormat("{1}: its tasks cannot be found", {request.library})
              : text::TrFormat("{1}: its tasks cannot be found: {2}",
                               {request.library, library->faults.front().what}));
      return kFailure;
    }
    keys = Keys(*library);
  }
  std::string error;
  const std::optional<results::Analysis> analysis =
      results::AnalyseSittings(sittings, library ? &keys : nullptr, error);
  if (!analysis) {
    Say(library ? text::TrFormat("{1}; are these the results of {2}?", {error, request.library})
                : error);
    return kFailure;
  }
  std::cout << AnalysisText(*analysis, source);
  if (!request.html.empty()) {
    std::vector<std::string> notes;
    const std::string page = AnalysisHtml(*analysis, library ? &*library : nullptr, source, notes);
    // Notes leave status as it is, and the page is still written after them.
    for (const std::string& note : notes) Say(request.html + ": " + note);
    if (!Written(request.html, page)) status = kFailure;
  }
  if (!request.xlsx.empty() || !request.csv.empty()) {
    const SheetWords workbook_words = WorkbookWords();
    const SheetWords csv_words = CsvWords(request.csv_style);
    // Both writers run while the list is being built, the workbook first, before the loop body
    // sees either result, so a failed workbook does not keep the CSV tables from being tried. An
    // output not asked for adds an empty string, which counts as no error.
    for (const std::string& error :
         {request.xlsx.empty() ? ""
                               : WriteWorkbook(request.xlsx, AnalysisSheets(sittings, *analysis, workbook_words)),
          request.csv.empty() ? ""
                              : WriteCsvFolder(request.csv, AnalysisSheets(sittings, *analysis, csv_words),
                                               request.csv_style)}) {
      if (!error.empty()) {
        Say(error);
        status = kFailure;
      }
    }
  }
  return status;
}

}  // namespace kv::tools
