#include "tools/commands/kvaltool.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "common/drive_option.h"
#include "common/exit_status.h"
#include "common/messages.h"
#include "common/version.h"
#include "library/task_record.h"
#include "machine/frame_png.h"
#include "tools/commands/analyse_command.h"
#include "tools/files/atomic_file.h"
#include "tools/station/class_list_import.h"
#include "tools/station/config_check.h"
#include "tools/editor/edit_command.h"
#include "common/escaped_text.h"
#include "tools/commands/help_formatter.h"
#include "tools/library/library_faults.h"
#include "tools/library/library_identity.h"
#include "tools/library/library_info.h"
#include "tools/library/library_reader.h"
#include "tools/library/library_sheet.h"
#include "tools/library/manifest.h"
#include "tools/library/manifest_writer.h"
#include "tools/monitor/lab_monitor.h"
#include "tools/station/persons_list.h"
#include "tools/export/results_csv.h"
#include "results/stores/results_database.h"
#include "results/results_files.h"
#include "results/results_store.h"
#include "tools/files/standard_output.h"
#include "tools/station/station_folder.h"
#include "tools/library/station_session.h"
#include "tools/library/task_facts.h"
#include "tools/library/task_render.h"
#include "tools/station/trial_run.h"
#include "common/whole_file.h"

namespace kv::tools {

namespace {

constexpr int kSuccess = common::kExitSuccess;
constexpr int kFailure = common::kExitFailure;
constexpr int kUsage = common::kExitUsage;

// Each mistake, then how many there are and that the output is not written.
// A mistake may quote the input, control bytes and all.
void ReportMistakes(const char* command, const std::vector<std::string>& mistakes,
                    const std::string& output) {
  for (const std::string& mistake : mistakes) std::cerr << common::EscapeControls(mistake) << "\n";
  std::cerr << "kvaltool " << command << ": "
            << text::TrCount("{1} mistake; {2} is not written", "{1} mistakes; {2} is not written",
                             mistakes.size(), {text::Arg(mistakes.size()), output})
            << "\n";
}

int Build(const std::string& manifest, const std::string& output) {
  std::vector<std::string> errors;
  const std::optional<ManifestLibrary> library = ReadManifest(manifest, errors);
  if (!library) {
    ReportMistakes("build", errors, output);
    return kFailure;
  }
  const auto bytes = ManifestLibraryBytes(*library);
  const std::string error = WriteFileAtomically(
      output, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!error.empty()) {
    std::cerr << "kvaltool build: " << error << "\n";
    return kFailure;
  }
  std::cout << output << ": "
            << text::TrCount("{1} task, {2} bytes", "{1} tasks, {2} bytes", library->tasks.size(),
                             {text::Arg(library->tasks.size()), text::Arg(bytes->size())})
            << "\n";
  return kSuccess;
}

std::optional<LibraryFile> OpenLibrary(const std::string& command, const std::string& path) {
  std::string error;
  std::optional<LibraryFile> library = ReadLibraryFile(path, error);
  if (!library) std::cerr << "kvaltool " << command << ": " << error << "\n";
  return library;
}

// The records can be walked only once the directory has been found.
bool RecordsFound(const std::string& command, const std::string& path, const LibraryFile& library) {
  if (library.task_count > 0 &&
      library.records.size() == static_cast<std::size_t>(library.task_count)) {
    return true;
  }
  for (const LibraryFault& fault : library.faults) {
    std::cerr << "kvaltool " << command << ": " << path << ": " << fault.what << "\n";
  }
  return false;
}

int Extract(const std::string& path, const std::string& folder, bool force) {
  const std::optional<LibraryFile> library = OpenLibrary("extract", path);
  if (!library || !RecordsFound("extract", path, *library)) return kFailure;
  std::vector<std::string> notes;
  if (library->format_byte != 0) {
    notes.push_back(
        text::TrFormat("the format byte is {1}; the rebuilt library has 0, as the station needs",
                       {text::Arg(library->format_byte)}));
  }
  const ExtractOutcome outcome = ExtractLibrary(*library, path, folder, force, notes);
  for (const std::string& note : notes) std::cerr << "kvaltool extract: " << note << "\n";
  if (outcome == ExtractOutcome::NotWritten) return kFailure;
  std::cout << (std::filesystem::path(folder) / kManifestName).string() << ": "
            << text::TrCount("{1} task", "{1} tasks", library->task_count,
                             {text::Arg(library->task_count)})
            << "\n";
  return outcome == ExtractOutcome::Complete ? kSuccess : kFailure;
}

int Info(const std::string& path) {
  const std::optional<LibraryFile> library = OpenLibrary("info", path);
  if (!library) return kFailure;
  return DescribeLibrary(*library, path, std::cout) == 0 ? kSuccess : kFailure;
}

std::string TaskFileName(std::size_t task, const char* suffix) {
  char name[48] = {};
  std::snprintf(name, sizeof name, "task%03zu%s.png", task, suffix);
  return name;
}

int Render(const std::string& path, const std::string& folder, std::optional<int> only,
           bool force) {
  const std::optional<LibraryFile> library = OpenLibrary("render", path);
  if (!library || !RecordsFound("render", path, *library)) return kFailure;
  if (only && (*only < 0 || *only >= library->task_count)) {
    std::cerr << "kvaltool render: "
              << text::TrFormat("{1} has no task {2} (tasks 0 to {3})",
                                {path, text::Arg(*only), text::Arg(library->task_count - 1)})
              << "\n";
    return kFailure;
  }
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) {
    std::cerr << "kvaltool render: "
              << text::TrFormat("{1}: cannot be made: {2}", {folder, made.message()}) << "\n";
    return kFailure;
  }
  std::vector<std::size_t> tasks;
  for (std::size_t k = 0; k < library->records.size(); ++k) {
    if (!only || static_cast<std::size_t>(*only) == k) tasks.push_back(k);
  }
  const auto picture_path = [&folder](std::size_t task, const char* suffix) {
    return std::filesystem::path(folder) / TaskFileName(task, suffix);
  };
  // Nothing is written over without leave, and nothing at all then.
  if (!force) {
    std::vector<std::filesystem::path> pictures;
    for (const std::size_t k : tasks) {
      for (const char* suffix : {"", "_regions"}) pictures.push_back(picture_path(k, suffix));
    }
    if (const std::string there = FilesThereAlready(pictures); !there.empty()) {
      std::cerr << "kvaltool render: " << there << "\n";
      return kFailure;
    }
  }
  int status = kSuccess;
  for (const std::size_t k : tasks) {
    const LibraryRecord& entry = library->records[k];
    const program::RecordReading reading =
        entry.located ? program::ReadTaskRecord(entry.bytes)
                      : program::RecordReading{program::RecordFault::TooShort, -1, {}};
    if (!entry.located || reading.fault != program::RecordFault::None) {
      std::cerr << "kvaltool render: "
                << text::TrFormat("task {1}: cannot be drawn: ", {text::Arg(k)})
                << (entry.located ? RecordFaultText(reading.fault, reading.fault_index)
                                  : "its record cannot be found")
                << "\n";
      status = kFailure;
      continue;
    }
    std::string error;
    const std::optional<machine::Frame> picture = RenderTaskPicture(reading.record, error);
    if (!picture) {
      std::cerr << "kvaltool render: " << text::TrFormat("task {1}: ", {text::Arg(k)}) << error
                << "\n";
      status = kFailure;
      continue;
    }
    const std::filesystem::path plain = picture_path(k, "");
    const std::filesystem::path marked = picture_path(k, "_regions");
    const std::pair<std::filesystem::path, machine::Frame> outputs[] = {
        {plain, *picture}, {marked, MarkRegions(*picture, reading.record)}};
    for (const auto& [file, frame] : outputs) {
      const auto png = machine::PngBytes(frame);
      const std::string written =
          png ? WriteNewFile(
                    file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()),
                    force)
              : text::TrFormat("{1}: no picture to write", {file.string()});
      if (!written.empty()) {
        std::cerr << "kvaltool render: " << written << "\n";
        status = kFailure;
      }
    }
    std::cout << plain.string() << ", " << marked.string() << "\n";
  }
  return status;
}

int RenderSheet(const std::string& path, const std::string& sheet) {
  const std::optional<LibraryFile> library = OpenLibrary("render", path);
  if (!library || !RecordsFound("render", path, *library)) return kFailure;
  std::vector<std::string> faults;
  const std::string page =
      LibrarySheetHtml(*library, std::filesystem::path(path).filename().string(), faults);
  for (const std::string& fault : faults) std::cerr << "kvaltool render: " << fault << "\n";
  if (const std::string error = WriteFileAtomically(sheet, page); !error.empty()) {
    std::cerr << "kvaltool render: " << error << "\n";
    return kFailure;
  }
  std::cout << sheet << ": "
            << text::TrCount("{1} task", "{1} tasks",
                             static_cast<unsigned long>(library->records.size()),
                             {text::Arg(static_cast<long long>(library->records.size()))})
            << "\n";
  return faults.empty() ? kSuccess : kFailure;
}

int Check(const std::string& path) {
  const std::optional<LibraryFile> library = OpenLibrary("check", path);
  if (!library) return kFailure;
  const std::vector<LibraryFault> faults = LibraryFaults(*library);
  for (const LibraryFault& fault : faults) {
    if (fault.task < 0) {
      std::cout << path << ": " << fault.what << "\n";
    } else {
      std::cout << path << ": " << text::TrFormat("task {1}: ", {text::Arg(fault.task)})
                << fault.what << "\n";
    }
  }
  for (const LibraryFault& warning : LibraryWarnings(*library)) {
    std::cout << path << ": " << text::TrFormat("task {1}: warning: ", {text::Arg(warning.task)})
              << warning.what << "\n";
  }
  const std::string verdict = StationVerdict(path);
  if (!verdict.empty()) {
    std::cout << path << ": " << text::Tr("the station refuses the library when it opens it:")
              << "\n"
              << verdict;
    if (verdict.back() != '\n') std::cout << "\n";
  }
  if (faults.empty() && verdict.empty()) {
    std::cout << path << ": "
              << text::TrCount("sound, {1} task", "sound, {1} tasks", library->task_count,
                               {text::Arg(library->task_count)})
              << "\n";
    return kSuccess;
  }
  std::cout << path << ": "
            << text::TrCount("{1} fault", "{1} faults", faults.size(), {text::Arg(faults.size())})
            << "\n";
  return kFailure;
}

// Table by table: a results file of any length is read and written in
// bounded memory.
int Results(const std::string& path, bool csv, CsvStyle style, const std::string& output) {
  std::string error;
  common::InputFile file;
  if (!file.Open(path, error)) {
    std::cerr << "kvaltool results: " << error << "\n";
    return kFailure;
  }
  OutputFile out;
  if (!output.empty()) {
    if (const std::string why = out.Open(output); !why.empty()) {
      std::cerr << "kvaltool results: " << why << "\n";
      return kFailure;
    }
  }
  // false once the output takes no more; standard output's failure is
  // said when the tool ends.
  const auto write = [&](const std::string& bytes) {
    if (output.empty()) {
      std::cout << bytes;
      return std::cout.good();
    }
    error = out.Write(bytes);
    return error.empty();
  };
  bool problems = false;
  // The byte order mark tells a spreadsheet that the text is UTF-8.
  bool written = !csv || write("\xEF\xBB\xBF" + ResultsCsvHeader(style));
  ResultsScanner scanner(
      [&file, &error](char* buffer, std::size_t most) { return file.Read(buffer, most, error); });
  for (bool more = written; more;) {
    switch (scanner.Next()) {
      case ResultsScanner::Step::Table: {
        const CandidateTable& table = scanner.table();
        written = write(
            csv ? ResultsCsvRows(table, style)
                : text::TrFormat("{1} {2}: mark {3}, {4} of {5} in {6} s on {7}",
                                 {text::Arg(table.personal_number), common::EscapeControls(table.name),
                                  std::string(1, table.mark), text::Arg(table.score),
                                  text::Arg(table.tasks), text::Arg(table.seconds), table.date}) +
                      "\n");
        more = written;
        break;
      }
      case ResultsScanner::Step::Problem:
        std::cerr << "kvaltool results: " << path << ": " << scanner.problem().what << "\n";
        problems = true;
        break;
      case ResultsScanner::Step::ReadFailed:
        std::cerr << "kvaltool results: " << error << "\n";
        return kFailure;
      case ResultsScanner::Step::End:
        more = false;
        break;
    }
  }
  if (!output.empty()) {
    if (written) error = out.Finish();
    if (!error.empty()) {
      std::cerr << "kvaltool results: " << error << "\n";
      return kFailure;
    }
  }
  if (!written) return kFailure;
  return problems ? kFailure : kSuccess;
}

int Init(const std::string& folder, bool force) {
  const std::string error = MakeStationFolder(folder, force);
  if (!error.empty()) {
    std::cerr << "kvaltool init: " << error << "\n";
    return kFailure;
  }
  for (const std::filesystem::path& file : StationFolderFiles()) {
    std::cout << (std::filesystem::path(folder) / file).string() << "\n";
  }
  std::cout << text::TrFormat("next: kvaltool build {1} -o {2}, then kvalitor in {3}",
                              {(std::filesystem::path(folder) / "tasks.toml").string(),
                               (std::filesystem::path(folder) / "kval_lib.tsk").string(), folder})
            << "\n";
  return kSuccess;
}

int Collect(const std::vector<std::string>& files, const std::string& database,
            const std::string& library) {
  if (const std::string refused = results::RefusedDatabase(database); !refused.empty()) {
    std::cerr << "kvaltool collect: " << refused << "\n";
    return kFailure;
  }
  std::string library_digest;
  if (!library.empty()) {
    std::string error;
    library_digest = LibraryDigest(library, error);
    if (library_digest.empty()) {
      std::cerr << "kvaltool collect: " << error << "\n";
      return kFailure;
    }
  }
  results::ResultsFilesReading reading = results::ReadResultsFiles(files, [](const std::string& problem) {
    std::cerr << "kvaltool collect: " << problem << "\n";
  });
  for (const std::string& failure : reading.failures) {
    std::cerr << "kvaltool collect: " << failure << "\n";
  }
  const std::string shown = results::ShownDatabase(database);
  if (!reading.failures.empty()) {
    std::cerr << "kvaltool collect: " << text::TrFormat("nothing is collected into {1}", {shown})
              << "\n";
    return kFailure;
  }
  // Each sitting with its library: the one named, else the one its
  // station folder uses now.
  std::map<std::string, std::string> folder_library;
  for (results::CollectedTable& table : reading.tables) {
    if (library_digest.empty()) {
      const auto found = folder_library.find(table.file);
      table.library = found != folder_library.end()
                          ? found->second
                          : folder_library.emplace(table.file, StationLibraryDigest(table.file)).first->second;
    } else {
      table.library = library_digest;
    }
  }
  results::CollectCounts counts;
  if (const std::string error = results::CollectIntoDatabase(database, reading.tables, counts);
      !error.empty()) {
    std::cerr << "kvaltool collect: " << error
              << "\nkvaltool collect: " << text::TrFormat("nothing is collected into {1}", {shown})
              << "\n";
    return kFailure;
  }
  if (counts.upgraded_from == 2) {
    std::cout << text::TrFormat("{1}: results schema upgraded from version {2} to {3}: a sitting now "
                                "keeps the library it was sat with",
                                {shown, text::Arg(counts.upgraded_from), text::Arg(results::kResultsSchemaVersion)})
              << "\n";
  } else if (counts.upgraded_from != 0) {
    std::cout << text::TrFormat(
                     "{1}: results schema upgraded from version {2} to {3}; sittings it kept as "
                     "one with a byte-identical table of the same file, now told apart: {4}",
                     {shown, text::Arg(counts.upgraded_from), text::Arg(results::kResultsSchemaVersion),
                      text::Arg(static_cast<long long>(counts.told_apart))})
              << "\n";
  }
  std::cout << shown << ": "
            << text::TrCount("{1} sitting added", "{1} sittings added", counts.added,
                             {text::Arg(static_cast<long long>(counts.added))})
            << ", "
            << text::TrFormat("{1} there already",
                              {text::Arg(static_cast<long long>(counts.known))})
            << "\n";
  return reading.problem_count == 0 ? kSuccess : kFailure;
}

// The operator's editor: $VISUAL, $EDITOR, else Debian's choice.
std::string OperatorsEditor() {
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return std::filesystem::exists("/usr/bin/sensible-editor") ? "sensible-editor" : "vi";
}

int Config(const std::string& file, const std::vector<std::string>& drives, bool fix, bool edit) {
  std::vector<DriveFolder> folders;
  for (const std::string& drive : drives) {
    const common::ParsedDrive parsed = common::ParseDriveOption(drive);
    if (!parsed.error.empty()) {
      std::cerr << "kvaltool config: " << common::EscapeControls(parsed.error) << "\n";
      return kUsage;
    }
    folders.push_back({parsed.drive.letter, parsed.drive.folder});
  }
  if (fix || edit) {
    const std::string path = file.empty() ? "KVALCONF" : file;
    const ConfigFix fixed =
        edit ? EditConfiguration(path, OperatorsEditor()) : FixConfiguration(path);
    (fixed.done ? std::cout : std::cerr) << fixed.text;
    if (!fixed.done) return kFailure;
  }
  const ConfigReport report = CheckConfiguration(file, folders);
  std::cout << report.text;
  return report.clean ? kSuccess : kFailure;
}

// "FILE:LINE: what", or "FILE: what" for the whole file.
std::string FaultLine(const std::string& file, const TextFault& fault) {
  return file + (fault.line > 0 ? ":" + std::to_string(fault.line) : "") + ": " + fault.what;
}

int PersonsImportCommand(const std::string& path, const std::string& output,
                         const ClassListOptions& options) {
  const PersonsImport list = ImportClassList(path, options);
  for (const std::string& warning : list.warnings) std::cerr << common::EscapeControls(warning) << "\n";
  if (!list.errors.empty()) {
    ReportMistakes("persons import", list.errors, output);
    return kFailure;
  }
  // A list there already keeps the registrations the station wrote into it.
  const std::filesystem::path target(output);
  std::error_code error;
  const bool replaces = std::filesystem::exists(target, error);
  std::optional<PersonsReading> old_list;
  std::string old_bytes;
  if (replaces) {
    std::string failed;
    const auto bytes = common::ReadWholeFile(target, failed);
    if (!bytes) {
      std::cerr << "kvaltool persons import: " << failed << "\n";
      return kFailure;
    }
    old_bytes.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const StationSession session({}, std::filesystem::absolute(target).parent_path());
    old_list = ReadPersonsList(target.filename().c_str());
  }
  const MergedList merged =
      PersonsListBytes(list, old_list ? &*old_list : nullptr, output);
  for (const std::string& note : merged.notes) std::cerr << common::EscapeControls(note) << "\n";
  if (!merged.errors.empty()) {
    ReportMistakes("persons import", merged.errors, output);
    return kFailure;
  }
  if (replaces) {
    const std::string backup = output + ".bak";
    if (const std::string written = WriteFileAtomically(backup, old_bytes); !written.empty()) {
      std::cerr << "kvaltool persons import: " << written << "\n";
      return kFailure;
    }
  }
  if (const std::string written = WriteFileAtomically(output, merged.bytes); !written.empty()) {
    std::cerr << "kvaltool persons import: " << written << "\n";
    return kFailure;
  }
  std::cout << output << ": "
            << text::TrCount("{1} person", "{1} persons",
                             static_cast<unsigned long>(list.persons.size()),
                             {text::Arg(static_cast<long long>(list.persons.size()))})
            << " (" << text::TrFormat("{1} read as {2}", {path, list.read_as}) << ")";
  if (replaces) {
    std::cout << "; "
              << text::TrCount("{1} registration of the station kept", "{1} registrations of the station kept",
                               static_cast<unsigned long>(merged.registrations_kept),
                               {text::Arg(merged.registrations_kept)})
              << "; " << text::TrFormat("the old list is {1}", {output + ".bak"});
  }
  std::cout << "\n";
  return kSuccess;
}

int PersonsShow(const std::string& path) {
  const StationSession session;
  const PersonsReading reading = ReadPersonsList(path.c_str());
  if (!reading.opened) {
    std::cerr << "kvaltool persons show: " << path << ": " << text::Tr("the station cannot open it")
              << "\n";
    return kFailure;
  }
  int persons = 0;
  for (const PersonsEntry& entry : reading.entries) {
    if (entry.number <= 0) continue;
    ++persons;
    char number[8] = {};
    std::snprintf(number, sizeof number, "%5d", int{entry.number});
    std::cout << path << ":" << entry.line << ": " << number << "  " << entry.name
              << (entry.registration ? text::Tr("  (registered at the station)") : "") << "\n";
  }
  for (const TextFault& fault : reading.faults) std::cout << FaultLine(path, fault) << "\n";
  for (const TextFault& warning : reading.warnings) std::cout << FaultLine(path, warning) << "\n";
  std::cout << path << ": "
            << (reading.faults.empty()
                    ? text::TrCount("{1} person", "{1} persons",
                                    static_cast<unsigned long>(persons), {text::Arg(persons)})
                    : text::TrCount(
                          "{1} person, as the station reads the list with the faults above",
                          "{1} persons, as the station reads the list with the faults above",
                          static_cast<unsigned long>(persons), {text::Arg(persons)}))
            << "\n";
  return reading.faults.empty() ? kSuccess : kFailure;
}

// What is wrong with the command line, in the operator's language: the
// kinds an operator meets (a word not expected, something missing, a value
// of the wrong kind) said through the catalogue; any other kind in CLI11's
// own words behind a lead in the operator's language.
// A port number 0 to 65535, digits only.
std::optional<std::uint16_t> ParsedPort(const std::string& text) {
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
    return std::nullopt;
  }
  const int port = std::stoi(text);
  if (port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

std::string CommandLineFault(const CLI::ParseError& error) {
  const std::string what = error.what();
  std::smatch parts;
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::size_t colon = what.find(": ");
    if (colon != std::string::npos) {
      const std::string words = what.substr(colon + 2);
      const auto count =
          static_cast<unsigned long>(std::count(words.begin(), words.end(), ' ') + 1);
      return text::TrCount("The following argument was not expected: {1}",
                           "The following arguments were not expected: {1}", count, {words});
    }
  } else if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    if (what == "A subcommand is required") return text::Tr("A subcommand is required");
    static const std::regex required("^(\\S+) is required$");
    if (std::regex_match(what, parts, required)) {
      return text::TrFormat("{1} is required", {parts[1].str()});
    }
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    static const std::regex missing("^(\\S+): ([0-9]+) required (\\S+) missing$");
    if (std::regex_match(what, parts, missing)) {
      return text::TrCount("{1}: {2} required {3} missing", "{1}: {2} required {3} missing",
                           std::stoul(parts[2].str()),
                           {parts[1].str(), parts[2].str(), parts[3].str()});
    }
  } else if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    static const std::regex convert("^Could not convert: (\\S+) = (.*)$");
    if (std::regex_match(what, parts, convert)) {
      return text::TrFormat("Could not convert: {1} = {2}", {parts[1].str(), parts[2].str()});
    }
  }
  return text::TrFormat("Wrong command line: {1}", {what});
}

// The first word standing where a command is expected that names none,
// said with the commands there are; "" when every command word is known.
std::string UnknownCommand(const CLI::App& app, int argc, char** argv) {
  const CLI::App* level = &app;
  std::string path = "kvaltool";
  for (int k = 1; k < argc; ++k) {
    const std::string word = argv[k];
    if (word.empty() || word[0] == '-') continue;
    const std::vector<const CLI::App*> commands = level->get_subcommands(std::function<bool(const CLI::App*)>());
    if (commands.empty()) return "";
    const auto named = std::find_if(commands.begin(), commands.end(),
                                    [&word](const CLI::App* c) { return c->get_name() == word; });
    if (named == commands.end()) {
      std::string known;
      for (const CLI::App* command : commands) {
        known += (known.empty() ? "" : ", ") + command->get_name();
      }
      return text::TrFormat("{1}: unknown command \"{2}\" (the commands: {3})",
                            {path, common::EscapeControls(word), known});
    }
    level = *named;
    path += " " + word;
  }
  return "";
}

// The command line parsed and its command run; `command` names the command
// once it is known ("persons import").
int RunCommandLine(int argc, char** argv, std::string& command) {
  CLI::App app{text::Tr(
      "kvaltool: make, inspect, preview and check task libraries of the testing station, and "
      "take its results into a spreadsheet.\nExit status: 0 on success, 1 when the command "
      "failed or found faults, 2 for a wrong command line.")};
  UseHelpInOperatorsLanguage(app);
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string(common::kKvaltoolVersionText),
                       text::Tr("the version of kvaltool"));
  std::function<int()> run;

  std::string manifest, library, output, folder, results;
  bool force = false;
  bool csv = false;
  std::optional<int> task;

  CLI::App* build = app.add_subcommand(
      "build", text::Tr("Make a task library from a manifest (TOML) and its PNG or JPEG images; nothing is "
                        "written unless the whole manifest is sound"));
  build->add_option("manifest", manifest, text::Tr("the manifest, e.g. tasks.toml"))->required();
  build->add_option("-o,--output", output, text::Tr("the library file to write"))->required();
  build->callback([&] { run = [&] { return Build(manifest, output); }; });

  CLI::App* extract = app.add_subcommand(
      "extract",
      text::Tr("Write a library back as a manifest (tasks.toml) and PNG images, to edit and "
               "build again"));
  extract->add_option("library", library, text::Tr("the library file"))->required();
  extract->add_option("-o,--output", folder, text::Tr("the folder for tasks.toml and images/"))
      ->required();
  extract->add_flag("--force", force,
                    text::Tr("write over a tasks.toml and images that are there already"));
  extract->callback([&] { run = [&] { return Extract(library, folder, force); }; });

  CLI::App* info = app.add_subcommand("info", text::Tr("Summarise a library: its tasks, regions, "
                                                       "images and texts"));
  info->add_option("library", library, text::Tr("the library file"))->required();
  info->callback([&] { run = [&] { return Info(library); }; });

  CLI::App* render = app.add_subcommand(
      "render",
      text::Tr("Draw each task as the station shows it, as taskNNN.png, and with its answer "
               "regions outlined (the correct one in green) as taskNNN_regions.png"));
  render->add_option("library", library, text::Tr("the library file"))->required();
  std::string sheet;
  render->add_option("-o,--output", folder, text::Tr("the folder for the pictures"));
  render->add_option("--task", task, text::Tr("only this task (numbered from 0)"));
  render->add_flag("--force", force, text::Tr("write over pictures that are there already"));
  render->add_option(
      "--sheet", sheet,
      text::Tr("write the whole library on one printable page (HTML): every task with its "
               "regions numbered, the correct one marked, and its texts"));
  render->callback([&] {
    if (folder.empty() && sheet.empty()) {
      throw CLI::ValidationError(
          "render", text::Tr("give -o DIR for the pictures, --sheet OUT.html, or both"));
    }
    run = [&] {
      int status = folder.empty() ? kSuccess : Render(library, folder, task, force);
      if (!sheet.empty() && RenderSheet(library, sheet) != kSuccess) status = kFailure;
      return status;
    };
  });

  CLI::App* check = app.add_subcommand(
      "check",
      text::Tr("List every fault of a library with its task number; exit status 0 only for a "
               "sound library"));
  check->add_option("library", library, text::Tr("the library file"))->required();
  check->callback([&] { run = [&] { return Check(library); }; });

  CLI::App* results_command = app.add_subcommand(
      "results", text::Tr("Read the results tables of a results file; damaged tables are reported "
                          "with their byte position and skipped"));
  results_command->add_option("file", results, text::Tr("the results file, e.g. kvaler.res"))
      ->required();
  results_command->add_flag(
      "--csv", csv,
      text::Tr("CSV (UTF-8): one row per candidate and task: number, name, mark, "
               "score, tasks, seconds, date, task, answer, task_seconds"));
  results_command->add_option("-o,--output", output,
                              text::Tr("write to this file instead of the "
                                       "standard output"));
  std::string csv_style;
  const auto add_csv_style = [&csv_style](CLI::App* command) {
    command->add_option("--csv-style", csv_style,
                        text::Tr("ru: ';' between fields, a decimal comma and Russian headers; plain: "
                                 "',', a decimal point and English headers (default: ru under a "
                                 "Russian locale, else plain)"))
        ->check(CLI::IsMember({"ru", "plain"}));
  };
  const auto chosen_csv_style = [&csv_style] {
    return csv_style.empty() ? DefaultCsvStyle() : *CsvStyleNamed(csv_style);
  };
  add_csv_style(results_command);
  results_command->callback(
      [&] { run = [&] { return Results(results, csv, chosen_csv_style(), output); }; });

  CLI::App* init = app.add_subcommand(
      "init",
      text::Tr(
          "Make a station folder: a commented KVALCONF, tasks.toml with example tasks and their "
          "images, an empty students.nam and a note on what to do next"));
  init->add_option("folder", folder, text::Tr("the folder to make or fill"))->required();
  init->add_flag("--force", force, text::Tr("write over files that are there already"));
  init->callback([&] { run = [&] { return Init(folder, force); }; });

  std::vector<std::string> results_files;
  std::string database;
  CLI::App* collect = app.add_subcommand(
      "collect",
      text::Tr(
          "Add the results tables of results files to a results database (SQLite file, or "
          "postgresql://... for a server); a table is stored once however often it is collected, "
          "damaged tables are reported and skipped, and a failed collect changes nothing"));
  collect->add_option("results", results_files, text::Tr("results files, e.g. kvaler.res"))
      ->required();
  collect
      ->add_option("--db", database,
                   text::Tr("the database: an SQLite file, or PostgreSQL as a postgresql:// URI "
                            "or a key=value string"))
      ->required();
  std::string collect_library;
  collect->add_option("--library", collect_library,
                      text::Tr("the task library the results were sat with, kept with each sitting by "
                               "its SHA-256 (default: the library of the station folder that holds "
                               "the results file)"));
  collect->callback([&] { run = [&] { return Collect(results_files, database, collect_library); }; });

  AnalyseRequest analyse_request;
  CLI::App* analyse = app.add_subcommand(
      "analyse",
      text::Tr(
          "Item analysis of results files or a results database: per task how often it was drawn "
          "and answered, the regions chosen, times, discrimination and flags; per test the marks, "
          "scores, times, Cronbach's alpha and who sat more than once"));
  analyse->add_option("results", analyse_request.results_files,
                      text::Tr("results files, e.g. kvaler.res"));
  analyse->add_option(
      "--db", analyse_request.database,
      text::Tr("a results database (SQLite file, or PostgreSQL as a postgresql:// URI or a "
               "key=value string) instead of files"));
  analyse->add_option(
      "--library", analyse_request.library,
      text::Tr("the task library the results were sat with: its regions, correct answers "
               "and pictures"));
  analyse->add_option("--from", analyse_request.from,
                      text::Tr("only sittings on or after this date (YYYY-MM-DD)"));
  analyse->add_option("--to", analyse_request.to,
                      text::Tr("only sittings on or before this date (YYYY-MM-DD)"));
  analyse->add_option(
      "--html", analyse_request.html,
      text::Tr("also write the figures as one self-contained page with charts and the "
               "task pictures, to look at and print"));
  analyse->add_option(
      "--xlsx", analyse_request.xlsx,
      text::Tr("also write a workbook with the sheets Candidates, Answers and Tasks"));
  analyse->add_option(
      "--csv", analyse_request.csv,
      text::Tr("also write candidates.csv, answers.csv and tasks.csv (UTF-8 with a byte "
               "order mark) into this folder"));
  analyse->add_option("--station", analyse_request.station,
                      text::Tr("only sittings found in the station folder of this name"));
  analyse
      ->add_option("--sittings", analyse_request.sittings,
                   text::Tr("which sittings of one personal number count: all, the first or the "
                            "last (by date)"))
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, SittingChoice>{{"all", SittingChoice::All},
                                               {"first", SittingChoice::First},
                                               {"last", SittingChoice::Last}}));
  add_csv_style(analyse);
  analyse->callback([&] {
    if (analyse_request.results_files.empty() == analyse_request.database.empty()) {
      throw CLI::ValidationError("analyse",
                                 text::Tr("give results files or --db DB, one of the two"));
    }
    analyse_request.csv_style = chosen_csv_style();
    run = [&] { return Analyse(analyse_request); };
  });

  std::string config_file;
  std::vector<std::string> drives;
  bool fix = false;
  CLI::App* config = app.add_subcommand(
      "config",
      text::Tr(
          "Read a station configuration as the station reads it: each parameter's value and where "
          "it "
          "came from, every message the station prints at start-up, and what it would silently "
          "misread; exit status 0 only when the station starts without any message"));
  config->add_option("file", config_file,
                     text::Tr("the configuration file (default: KVALCONF here)"));
  config->add_option("--drive", drives,
                     text::Tr("a DOS drive as the station is given it, e.g. --drive C:/srv/kval"));
  config->add_flag(
      "--fix", fix,
      text::Tr("first rewrite the file as code page 866 with CR LF line ends, typographic "
               "characters of comments in their plain forms, keeping the original as FILE.bak"));
  bool edit = false;
  config
      ->add_flag("--edit", edit,
                 text::Tr("first open the file in the editor ($VISUAL or $EDITOR) as UTF-8 with "
                          "LF line ends, and write it back as the station reads it (code page "
                          "866, CR LF), keeping the original as FILE.bak"))
      ->excludes("--fix");
  config->callback([&] { run = [&] { return Config(config_file, drives, fix, edit); }; });

  CLI::App* persons = app.add_subcommand(
      "persons",
      text::Tr("Make the station's persons list from a class list, or show one as the station "
               "reads it"));
  persons->require_subcommand(1);
  CLI::App* persons_import = persons->add_subcommand(
      "import",
      text::Tr("A class list as the station's persons list: CSV (',', ';' or tabs) or a text "
               "list (\"1. Name\", \"1 Name\", or names alone) in UTF-8, Windows-1251 or code "
               "page 866, or a spreadsheet (.xlsx, .ods, .xls); columns by their header "
               "(№, ФИО or Фамилия, Имя, Отчество, Класс). Nothing is written unless the whole "
               "list is sound; a list there already keeps its registration lines and is kept as "
               "FILE.bak"));
  ClassListOptions class_list;
  std::string encoding;
  persons_import->add_option("file", results, text::Tr("the class list"))->required();
  persons_import
      ->add_option("-o,--output", output,
                   text::Tr("the persons list to write, e.g. "
                            "students.nam"))
      ->required();
  persons_import
      ->add_option("--encoding", encoding,
                   text::Tr("the text list's encoding: utf-8, windows-1251 or cp866 (default: "
                            "found from the text)"))
      ->check([](const std::string& name) {
        return EncodingNamed(name) ? std::string() : text::Tr("utf-8, windows-1251 or cp866");
      });
  persons_import
      ->add_option("--first-number", class_list.first_number,
                   text::Tr("the number of the first person of a list without numbers "
                            "(default 1)"))
      ->check(CLI::Range(1, 32767));
  persons_import->add_flag("--with-class", class_list.with_class,
                           text::Tr("write the class column's text behind each name"));
  persons_import->callback([&] {
    if (!encoding.empty()) class_list.encoding = EncodingNamed(encoding);
    run = [&] { return PersonsImportCommand(results, output, class_list); };
  });
  CLI::App* persons_show = persons->add_subcommand(
      "show",
      text::Tr("The persons list as the station reads it, registration lines marked, and what "
               "the station would misread"));
  persons_show->add_option("file", results, text::Tr("the persons list, e.g. students.nam"))
      ->required();
  persons_show->callback([&] { run = [&] { return PersonsShow(results); }; });

  TrialRequest trial;
  CLI::App* try_command = app.add_subcommand(
      "try",
      text::Tr("A trial run that touches nothing: the station runs headless from a key script on "
               "a temporary copy of the station folder, and what it would have written there (the "
               "results table, registration lines) is shown; exit status that of the station"));
  try_command->add_option("folder", trial.folder, text::Tr("the station folder"))->required();
  try_command->add_option("--keys", trial.keys, text::Tr("the key script, e.g. trial.keys"))
      ->required();
  try_command->add_option("--config", trial.config,
                          text::Tr("the configuration in the folder (default: KVALCONF)"));
  try_command->add_option("--snapshots", trial.snapshots,
                          text::Tr("an existing folder where the script's snap items write"));
  try_command->callback([&] { run = [&] { return TryStation(trial); }; });

  LabMonitorOptions lab;
  std::vector<std::string> lab_folders;
  std::string lab_listen = "127.0.0.1:0";
  CLI::App* monitor = app.add_subcommand(
      "monitor",
      text::Tr("The teacher's live page over a lab of stations: the status files (kvalitor "
               "--status=FILE) and results files in the folders, every change within a second; "
               "the page's address, with its token, is printed"));
  monitor->add_option("folders", lab_folders, text::Tr("the shared folders of the stations"))
      ->required();
  monitor->add_option("--listen", lab_listen,
                      text::Tr("ADDRESS:PORT to listen on (default 127.0.0.1 and a free port)"));
  monitor->callback([&] {
    run = [&] {
      const std::size_t colon = lab_listen.rfind(':');
      const auto port = colon == std::string::npos ? std::nullopt
                                                   : ParsedPort(lab_listen.substr(colon + 1));
      if (!port) {
        std::cerr << "kvaltool monitor: "
                  << text::TrFormat("--listen {1} is not ADDRESS:PORT", {common::EscapeControls(lab_listen)})
                  << "\n";
        return kUsage;
      }
      lab.address = lab_listen.substr(0, colon);
      if (lab.address.size() >= 2 && lab.address.front() == '[') {
        lab.address = lab.address.substr(1, lab.address.size() - 2);
      }
      lab.port = *port;
      lab.folders.assign(lab_folders.begin(), lab_folders.end());
      return RunLabMonitor(lab);
    };
  });

  editor::AddEditCommand(app, run);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version are CLI11's to print; a fault is said here.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      return app.exit(error) == 0 ? kSuccess : kUsage;
    }
    const std::string unknown = UnknownCommand(app, argc, argv);
    std::cerr << (unknown.empty() ? CommandLineFault(error) : unknown) << "\n"
              << text::Tr("Run with --help for more information.") << "\n";
    return kUsage;
  }
  for (const CLI::App* chosen = &app; !chosen->get_subcommands().empty();) {
    chosen = chosen->get_subcommands().front();
    command += (command.empty() ? "" : " ") + chosen->get_name();
  }
  return run ? run() : kUsage;
}

}  // namespace

int KvaltoolMain(int argc, char** argv) {
  StartStandardOutput();
  std::string command;
  int status = kFailure;
  const auto say = [&command](const std::string& what) {
    std::cerr << "kvaltool" << (command.empty() ? "" : " " + command) << ": " << what << "\n";
  };
  // No input ends the tool without a word: whatever a command did not
  // foresee is said, and the command has failed.
  try {
    status = RunCommandLine(argc, argv, command);
  } catch (const std::bad_alloc&) {
    say(text::Tr("not enough memory for this input"));
    status = kFailure;
  } catch (const std::exception& error) {
    say(common::EscapeControls(error.what()));
    status = kFailure;
  } catch (...) {
    say(text::Tr("an unexpected failure"));
    status = kFailure;
  }
  if (const std::string fault = FinishStandardOutput(); !fault.empty()) {
    say(fault);
    if (status != kUsage) status = kFailure;
  }
  return status;
}

}  // namespace kv::tools
