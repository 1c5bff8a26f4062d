// SPDX-License-Identifier: Apache-2.0
// kvaltool analyse: the results of results files or of a results
// database, optionally within dates and against the library they were sat
// with, as text on the standard output and as a page, a workbook or CSV
// tables.
#include <algorithm>
#include <iostream>
#include <map>
#include <optional>

#include "common/civil_date.h"
#include "common/escaped_text.h"
#include "common/messages.h"
#include "library/task_record.h"
#include "results/item_analysis.h"
#include "results/results_files.h"
#include "results/stores/results_database.h"
#include "results/table_identity.h"
#include "tools/commands/command.h"
#include "tools/commands/command_steps.h"
#include "tools/export/analysis_csv.h"
#include "tools/export/analysis_html.h"
#include "tools/export/analysis_tables.h"
#include "tools/export/analysis_text.h"
#include "tools/export/analysis_xlsx.h"
#include "tools/files/atomic_file.h"
#include "tools/library/library_identity.h"
#include "tools/library/library_reader.h"

namespace kv::tools {

namespace {

// Which sittings of one personal number count in the figures.
enum class SittingChoice : std::uint8_t { All, First, Last };

// What the command line asked for. DeclareAnalyse binds the options to these fields, and its
// callback makes sure that either results_files or database is filled, not both; Analyse relies on
// that and looks at database alone to choose where to read. csv_style has no option of its own: it
// is derived from csv_style_name once the options are parsed.
struct AnalyseRequest {
  std::vector<std::string> results_files;
  std::string database;  // instead of results files
  std::string library;   // "" for none
  std::string from, to;  // YYYY-MM-DD, both included; "" for open
  std::string station;   // only sittings found in a station folder of this name; "" for all
  SittingChoice sittings = SittingChoice::All;
  std::string html;            // the page to write, or ""
  std::string xlsx;            // the workbook to write, or ""
  std::string csv;             // the folder for the CSV tables, or ""
  std::string csv_style_name;  // "" for the locale's
  CsvStyle csv_style = CsvStyle::Plain;
};

// One key per record, at the record's own position, so that keys[k] still belongs to record k when
// others are unreadable. A record that was not located, or that ReadTaskRecord finds faulty, keeps
// a default key: with three records and a fault in the second, keys[1] is the default one and
// keys[2] is still filled from the third.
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
bool Written(DiagnosticSink& sink, const std::string& path, std::string_view bytes) {
  const common::Outcome<void> written = WriteFileAtomically(path, bytes);
  if (!written) sink.Say(written.diagnostics());
  return written.ok();
}

// Exit status: 0, or 1 when the results or the library cannot be read or
// do not belong together, the database's sittings are of several
// libraries and none is named, damaged tables were skipped or a table's
// score contradicts its answers; 2 when a date is no day of the calendar
// written YYYY-MM-DD.
int Analyse(const AnalyseRequest& request, DiagnosticSink& sink) {
  // Checked before anything is read, so a mistyped date costs no work and gives kUsage rather than
  // kFailure.
  for (const std::string* date : {&request.from, &request.to}) {
    // The strict form: the dates are compared as text with the tables'
    // dates, which have it.
    if (!date->empty() && !common::ParseIsoDate(*date)) {
      sink.Say(text::TrFormat("{1}: not a date of the form YYYY-MM-DD",
                              {common::EscapeControls(*date)}));
      return kUsage;
    }
  }
  // From here on there are two kinds of trouble: one that leaves no figures to give returns
  // kFailure at once, and one that leaves them usable sets status and carries on, so the text is
  // still printed.
  int status = kSuccess;
  std::vector<CandidateTable> sittings;
  std::vector<results::SittingOrigin> origins;
  std::string source;
  if (!request.database.empty()) {
    // The source appears in the report and in messages, so it takes the form ShownDatabase gives
    // and not the string as typed, which may be a whole connection string.
    source = results::ShownDatabase(request.database);
    common::Outcome<results::StoredSittings> stored = results::ReadDatabase(request.database);
    if (!stored) {
      sink.Say(stored.diagnostics());
      return kFailure;
    }
    sittings = std::move(stored->sittings);
    origins = std::move(stored->origins);
  } else {
    common::Outcome<results::ResultsFilesReading> read = results::ReadResultsFiles(
        request.results_files, [&sink](const common::Diagnostic& problem) { sink.Say(problem); });
    if (!read) {
      sink.Say(read.diagnostics());
      return kFailure;
    }
    results::ResultsFilesReading& reading = *read;
    if (reading.problem_count > 0) status = kFailure;
    // For files the station is filtered here, while the tables still carry it: DistinctTables
    // hands back plain CandidateTables. Sittings from a database are filtered by their origin's
    // stations in the loop further down.
    if (!request.station.empty()) {
      std::erase_if(reading.tables, [&request](const results::CollectedTable& table) {
        return table.station != request.station;
      });
    }
    sittings = results::DistinctTables(std::move(reading.tables));
    // One default origin per sitting keeps both vectors the same length, since the loop below
    // reads origins[k] beside sittings[k].
    origins.resize(sittings.size());
    for (const std::string& file : request.results_files)
      source += (source.empty() ? "" : ", ") + file;
  }
  std::string library_digest;
  if (!request.library.empty()) {
    common::Outcome<std::string> digest = LibraryDigest(request.library);
    if (!digest) {
      sink.Say(digest.diagnostics());
      return kFailure;
    }
    library_digest = std::move(digest).value();
  }
  // The sittings chosen: dates, station, library, in the order read.
  std::vector<CandidateTable> chosen;
  std::map<std::string, std::size_t> libraries;  // known libraries of the chosen sittings
  std::size_t other_library = 0;
  for (std::size_t k = 0; k < sittings.size(); ++k) {
    CandidateTable& table = sittings[k];
    const results::SittingOrigin& origin = origins[k];
    // Text order is calendar order for YYYY-MM-DD, as the year comes first and the parts have
    // fixed widths. Only a date strictly outside the bounds is passed over, so equal from and to
    // choose a single day.
    if ((!request.from.empty() && table.date < request.from) ||
        (!request.to.empty() && table.date > request.to)) {
      continue;
    }
    if (!request.station.empty() && !request.database.empty() &&
        std::find(origin.stations.begin(), origin.stations.end(), request.station) ==
            origin.stations.end()) {
      continue;
    }
    // A sitting is left out here only when both digests are known and differ. With a library
    // named, the known digests that get past this test are all the same one, so the check for
    // several libraries below can stop only a run without --library.
    if (!library_digest.empty() && !origin.library.empty() && origin.library != library_digest) {
      ++other_library;
      continue;
    }
    // A sitting collected without its library is taken as one of any.
    if (!origin.library.empty()) ++libraries[origin.library];
    chosen.push_back(std::move(table));
  }
  sittings = std::move(chosen);
  // The sittings passed over leave gaps, so origins[k] would no longer belong to sittings[k]; it
  // is emptied so that nothing pairs them by index.
  origins = {};
  // Task 7 of one library need not be task 7 of another, so figures over several libraries would
  // mix unlike tasks.
  if (libraries.size() > 1) {
    std::string which;
    for (const auto& [digest, count] : libraries) {
      which += (which.empty() ? "" : ", ") + ShortDigest(digest) + " (" +
               text::TrCount("{1} sitting", "{1} sittings", count,
                             {text::Arg(static_cast<long long>(count))}) +
               ")";
    }
    sink.Say(text::TrFormat(
        "{1}: the sittings were sat with {2} different libraries ({3}); name the one to "
        "analyse with --library",
        {source, text::Arg(static_cast<long long>(libraries.size())), which}));
    return kFailure;
  }
  if (other_library > 0) {
    sink.Say(text::TrCount("{1} sitting of another library left out",
                           "{1} sittings of another library left out", other_library,
                           {text::Arg(static_cast<long long>(other_library))}));
  }
  // Done after the other filters, so first and last mean the first and last among the sittings
  // that fit the dates, station and library, not among all that were read.
  if (request.sittings != SittingChoice::All) {
    // Per personal number the earliest sitting (or the latest), by date and
    // then in the order read.
    std::map<int, std::size_t> kept;
    for (std::size_t k = 0; k < sittings.size(); ++k) {
      const auto [at, added] = kept.emplace(sittings[k].personal_number, k);
      if (added) continue;
      const std::string& other = sittings[at->second].date;
      // The two comparisons settle equal dates in opposite ways. If sittings 0, 1 and 2 of one
      // number fall on day 1, day 3 and day 3, Last moves from 0 to 1 and, because of >=, on to 2,
      // while First stays at 0. With days 3, 1 and 1, First moves to 1 and stays there, since <
      // refuses the equal date.
      if (request.sittings == SittingChoice::First ? sittings[k].date < other
                                                   : sittings[k].date >= other) {
        at->second = k;
      }
    }
    std::vector<bool> keep(sittings.size());
    for (const auto& [number, k] : kept) keep[k] = true;
    std::size_t k = 0;
    // The predicate is given the table but not its index, so k counts along. It is captured by
    // reference, which keeps the count right even if the algorithm copies the predicate. The kept
    // sittings stay in their order.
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
    const auto correct =
        std::count_if(table.cells.begin(), table.cells.end(),
                      [](const TaskCell& cell) { return cell.answer == Answer::Correct; });
    // A table with score 5 and 4 correct cells is reported, and its sitting still counts, with 4.
    // The run goes on to the outputs but ends with kFailure.
    if (correct != table.score) {
      sink.Say(text::TrFormat(
          "{1} {2} on {3}: the table gives the score {4}, but {5} of its answers are correct; "
          "the figures count the answers",
          {text::Arg(table.personal_number), common::EscapeControls(table.name), table.date,
           text::Arg(table.score), text::Arg(static_cast<long long>(correct))}));
      status = kFailure;
    }
  }

  std::optional<LibraryFile> library;
  std::vector<results::TaskKey> keys;
  if (!request.library.empty()) {
    common::Outcome<LibraryFile> read = ReadLibraryFile(request.library);
    if (!read) {
      sink.Say(read.diagnostics());
      return kFailure;
    }
    library = std::move(read).value();
    // Reading can succeed and still not find the tasks. Keys go by record position, so a record
    // count other than task_count could put them at the wrong tasks; the run stops here, with the
    // first fault as the reason when there is one.
    if (library->task_count <= 0 ||
        library->records.size() != static_cast<std::size_t>(library->task_count)) {
      sink.Say(library->faults.empty()
                   ? text::TrFormat("{1}: its tasks cannot be found", {request.library})
                   : text::TrFormat("{1}: its tasks cannot be found: {2}",
                                    {request.library, library->faults.front().what}));
      return kFailure;
    }
    keys = Keys(*library);
  }
  const common::Outcome<results::Analysis> analysis =
      results::AnalyseSittings(sittings, library ? &keys : nullptr);
  if (!analysis) {
    const std::string& error = analysis.diagnostics().front().what;
    sink.Say(library
                 ? text::TrFormat("{1}; are these the results of {2}?", {error, request.library})
                 : error);
    return kFailure;
  }
  // The text goes out before the files are written, so a failed output file does not cost the user
  // the figures.
  std::cout << AnalysisText(*analysis, source);
  if (!request.html.empty()) {
    const std::string page = AnalysisHtml(*analysis, library ? &*library : nullptr, source,
                                          [&](const common::Diagnostic& note) {
                                            sink.Say({request.html, 0, common::Text(note)});
                                          });
    if (!Written(sink, request.html, page)) status = kFailure;
  }
  if (!request.xlsx.empty() || !request.csv.empty()) {
    // The sheets are built separately for each output because their words may differ: those for
    // CSV depend on the chosen style.
    const SheetWords workbook_words = WorkbookWords();
    const SheetWords csv_words = CsvWords(request.csv_style);
    if (!request.xlsx.empty()) {
      const std::string error =
          WriteWorkbook(request.xlsx, AnalysisSheets(sittings, *analysis, workbook_words));
      if (!error.empty()) {
        sink.Say(error);
        status = kFailure;
      }
    }
    if (!request.csv.empty()) {
      const common::Outcome<void> written = WriteCsvFolder(
          request.csv, AnalysisSheets(sittings, *analysis, csv_words), request.csv_style);
      if (!written) {
        sink.Say(written.diagnostics());
        status = kFailure;
      }
    }
  }
  return status;
}

}  // namespace

void DeclareAnalyse(CLI::App& command) {
  // The object is reset to its defaults, then the options keep references to its fields and fill
  // them during parsing, after this function has returned. It therefore has to outlive this call,
  // and RunAnalyse reads the same object through Given.
  AnalyseRequest& request = Given<AnalyseRequest>() = {};
  command.add_option("results", request.results_files, text::Tr("results files, e.g. kvaler.res"));
  command.add_option(
      "--db", request.database,
      text::Tr("a results database (SQLite file, or PostgreSQL as a postgresql:// URI or a "
               "key=value string) instead of files"));
  command.add_option(
      "--library", request.library,
      text::Tr("the task library the results were sat with: its regions, correct answers "
               "and pictures"));
  command.add_option("--from", request.from,
                     text::Tr("only sittings on or after this date (YYYY-MM-DD)"));
  command.add_option("--to", request.to,
                     text::Tr("only sittings on or before this date (YYYY-MM-DD)"));
  command.add_option(
      "--html", request.html,
      text::Tr("also write the figures as one self-contained page with charts and the "
               "task pictures, to look at and print"));
  command.add_option(
      "--xlsx", request.xlsx,
      text::Tr("also write a workbook with the sheets Candidates, Answers and Tasks"));
  command.add_option(
      "--csv", request.csv,
      text::Tr("also write candidates.csv, answers.csv and tasks.csv (UTF-8 with a byte "
               "order mark) into this folder"));
  command.add_option("--station", request.station,
                     text::Tr("only sittings found in the station folder of this name"));
  // The transformer turns the words all, first and last into the enum's values and refuses other
  // words while parsing; without the option the field keeps All.
  command
      .add_option("--sittings", request.sittings,
                  text::Tr("which sittings of one personal number count: all, the first or the "
                           "last (by date)"))
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, SittingChoice>{{"all", SittingChoice::All},
                                               {"first", SittingChoice::First},
                                               {"last", SittingChoice::Last}}));
  AddCsvStyle(command, request.csv_style_name);
  // The two empty() results are equal when neither source or both are given, and either case is
  // refused. The test sits in the callback because it can be made only once all options are
  // parsed.
  command.callback([&request] {
    if (request.results_files.empty() == request.database.empty()) {
      throw CLI::ValidationError("analyse",
                                 text::Tr("give results files or --db DB, one of the two"));
    }
    request.csv_style = ChosenCsvStyle(request.csv_style_name);
  });
}

void RunAnalyse(DiagnosticSink& sink) {
  sink.EndWith(Analyse(Given<AnalyseRequest>(), sink));
}

}  // namespace kv::tools
