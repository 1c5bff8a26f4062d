// SPDX-License-Identifier: Apache-2.0
// kvaltool persons: the station's persons list made from a class list
// (import), or shown as the station reads it (show).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "common/messages.h"
#include "common/whole_file.h"
#include "tools/commands/command.h"
#include "tools/commands/command_steps.h"
#include "tools/files/atomic_file.h"
#include "tools/library/station_session.h"
#include "tools/station/class_list_import.h"
#include "tools/station/persons_list.h"
#include "tools/station/text_encoding.h"

namespace kv::tools {

namespace {

// Makes a persons list from a class list, or prints a persons list as the station reads it.
// DeclarePersons gives the command two subcommands whose callbacks record in the shared Options
// which one was chosen; RunPersons then calls Import or Show. Import does all its reading and
// merging before its first write, while Show writes no file and marks the command failed when the
// list has faults.
enum class Chosen : std::uint8_t { Import, Show };

struct Options {
  Chosen chosen = Chosen::Show;
  std::string file;    // the class list, or the persons list shown
  std::string output;  // the persons list written
  std::string encoding;
  ClassListOptions class_list;
};

// "FILE:LINE: what", or "FILE: what" for the whole file.
std::string FaultLine(const std::string& file, const TextFault& fault) {
  return common::Text({file, fault.line, fault.what});
}

void Import(DiagnosticSink& sink, const std::string& path, const std::string& output,
            const ClassListOptions& options) {
  const common::Outcome<PersonsImport> list = ImportClassList(path, options, SayAsLine);
  // A class list with mistakes ends the import here, before the old list is read or anything is
  // written.
  if (!list) return ReportMistakes(sink, list.diagnostics(), output);
  // A list there already keeps the registrations the station wrote into it.
  const std::filesystem::path target(output);
  std::error_code error;
  const bool replaces = std::filesystem::exists(target, error);
  std::optional<PersonsReading> old_list;
  std::string old_bytes;
  if (replaces) {
    std::string failed;
    const auto bytes = common::ReadWholeFile(target, failed);
    if (!bytes) return sink.Fail(failed);
    // The old list is held in memory byte for byte, so that the backup is an exact copy and not a
    // list put together again from the parsed entries.
    old_bytes.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // A bare name such as students.nam has an empty parent path, so the path is made absolute
    // before its folder is taken. The list is then read by its file name alone. The session ends
    // with this block, before anything is written.
    const StationSession session({}, std::filesystem::absolute(target).parent_path());
    old_list = ReadPersonsList(target.filename().c_str());
  }
  const common::Outcome<MergedList> merged =
      PersonsListBytes(*list, old_list ? &*old_list : nullptr, output, SayAsLine);
  if (!merged) return ReportMistakes(sink, merged.diagnostics(), output);
  if (replaces) {
    // The backup is written before the list is replaced. If it fails, the import stops with the
    // old list still in place; in the other order a failure could leave no copy of it. For
    // students.nam the backup is students.nam.bak, and one from an earlier import is replaced.
    const std::string backup = output + ".bak";
    if (const common::Outcome<void> written = WriteFileAtomically(backup, old_bytes); !written) {
      return sink.Fail(written.diagnostics());
    }
  }
  if (const common::Outcome<void> written = WriteFileAtomically(output, merged->bytes); !written) {
    return sink.Fail(written.diagnostics());
  }
  std::cout << output << ": "
            << text::TrCount("{1} person", "{1} persons",
                             static_cast<unsigned long>(list->persons.size()),
                             {text::Arg(static_cast<long long>(list->persons.size()))})
            << " (" << text::TrFormat("{1} read as {2}", {path, list->read_as}) << ")";
  // The kept registrations and the backup are mentioned only when there was a list to replace.
  if (replaces) {
    std::cout << "; "
              << text::TrCount("{1} registration of the station kept",
                               "{1} registrations of the station kept",
                               static_cast<unsigned long>(merged->registrations_kept),
                               {text::Arg(merged->registrations_kept)})
              << "; " << text::TrFormat("the old list is {1}", {output + ".bak"});
  }
  std::cout << "\n";
}

void Show(DiagnosticSink& sink, const std::string& path) {
  // The session stands for the whole of the function, so it is there before the list is read.
  const StationSession session;
  const PersonsReading reading = ReadPersonsList(path.c_str());
  // A list that cannot be opened is a failure of its own, told apart from one that opened and has
  // no entries.
  if (!reading.opened) return sink.Fail({path, 0, text::Tr("the station cannot open it")});
  int persons = 0;
  for (const PersonsEntry& entry : reading.entries) {
    // Entries without a positive number are neither printed nor counted, so the total below can be
    // smaller than the number of entries read.
    if (entry.number <= 0) continue;
    ++persons;
    // The number is set to the right in five columns, so 7 comes out as four blanks and the digit.
    // The buffer holds seven characters and the closing zero.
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
  // Faults make the command fail after the whole list has been shown; warnings are printed as well
  // but leave the status alone.
  if (!reading.faults.empty()) sink.Failed();
}

}  // namespace

void DeclarePersons(CLI::App& command) {
  Options& options = Given<Options>() = {};
  // Exactly one of import and show must be given, so one of the two callbacks has set the choice
  // by the time RunPersons reads it.
  command.require_subcommand(1);
  CLI::App* import = command.add_subcommand(
      "import",
      text::Tr("A class list as the station's persons list: CSV (',', ';' or tabs) or a text "
               "list (\"1. Name\", \"1 Name\", or names alone) in UTF-8, Windows-1251 or code "
               "page 866, or a spreadsheet (.xlsx, .ods, .xls); columns by their header "
               "(№, ФИО or Фамилия, Имя, Отчество, Класс). Nothing is written unless the whole "
               "list is sound; a list there already keeps its registration lines and is kept as "
               "FILE.bak"));
  import->add_option("file", options.file, text::Tr("the class list"))->required();
  import
      ->add_option("-o,--output", options.output,
                   text::Tr("the persons list to write, e.g. "
                            "students.nam"))
      ->required();
  import
      ->add_option("--encoding", options.encoding,
                   text::Tr("the text list's encoding: utf-8, windows-1251 or cp866 (default: "
                            "found from the text)"))
      ->check([](const std::string& name) {
        // CLI11 takes an empty string from a check as approval and any other text as the reason
        // for refusing the value.
        return EncodingNamed(name) ? std::string() : text::Tr("utf-8, windows-1251 or cp866");
});
import
    ->add_option("--first-number", options.class_list.first_number,
                 text::Tr("the number of the first person of a list without numbers "
                          "(default 1)"))
    ->check(CLI::Range(1, 32767));
import->add_flag("--with-class", options.class_list.with_class,
                 text::Tr("write the class column's text behind each name"));
  import->callback([&options] {
    // The check on --encoding has already refused unknown names when this callback runs. Without
    // the option the encoding keeps its default, and the help text promises that it is then found
    // from the text.
    if (!options.encoding.empty()) options.class_list.encoding = EncodingNamed(options.encoding);
  options.chosen = Chosen::Import;
  }  // namespace kv::tools
);
CLI::App* show = command.add_subcommand(
    "show",
    text::Tr("The persons list as the station reads it, registration lines marked, and what "
             "the station would misread"));
show->add_option("file", options.file, text::Tr("the persons list, e.g. students.nam"))->required();
// The callback runs during parsing and only notes the choice; the list is not read until
// RunPersons.
show->callback([&options] { options.chosen = Chosen::Show; });
}

void RunPersons(DiagnosticSink& sink) {
  const Options& options = Given<Options>();
  // Both values of Chosen return from the switch, so a new subcommand needs a value and a case
  // here as well as a callback that sets it.
  switch (options.chosen) {
    case Chosen::Import:
      return Import(sink, options.file, options.output, options.class_list);
    case Chosen::Show:
      return Show(sink, options.file);
  }
}

}  // namespace kv::tools
