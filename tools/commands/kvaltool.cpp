// SPDX-License-Identifier: Apache-2.0
#include "tools/commands/kvaltool.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/escaped_text.h"
#include "common/messages.h"
#include "common/version.h"
#include "tools/commands/command.h"
#include "tools/commands/diagnostic_sink.h"
#include "tools/commands/help_formatter.h"
#include "tools/files/standard_output.h"

namespace kv::tools {

namespace {

// Every command, in the order --help lists them.
constexpr Command kCommands[] = {
    {"build",
     text::TrLater("Make a task library from a manifest (TOML) and its PNG or JPEG images; nothing "
                   "is written unless the whole manifest is sound"),
     DeclareBuild, RunBuild},
    {"extract",
     text::TrLater("Write a library back as a manifest (tasks.toml) and PNG images, to edit and "
                   "build again"),
     DeclareExtract, RunExtract},
    {"info", text::TrLater("Summarise a library: its tasks, regions, images and texts"),
     DeclareInfo, RunInfo},
    {"render",
     text::TrLater("Draw each task as the station shows it, as taskNNN.png, and with its answer "
                   "regions outlined (the correct one in green) as taskNNN_regions.png"),
     DeclareRender, RunRender},
    {"check",
     text::TrLater("List every fault of a library with its task number; exit status 0 only for a "
                   "sound library"),
     DeclareCheck, RunCheck},
    {"results",
     text::TrLater("Read the results tables of a results file; damaged tables are reported with "
                   "their byte position and skipped"),
     DeclareResults, RunResults},
    {"init",
     text::TrLater("Make a station folder: a commented KVALCONF, tasks.toml with example tasks and "
                   "their images, an empty students.nam and a note on what to do next"),
     DeclareInit, RunInit},
    {"collect",
     text::TrLater("Add the results tables of results files to a results database (SQLite file, "
                   "or postgresql://... for a server); a table is stored once however often it is "
                   "collected, damaged tables are reported and skipped, and a failed collect "
                   "changes nothing"),
     DeclareCollect, RunCollect},
    {"analyse",
     text::TrLater("Item analysis of results files or a results database: per task how often it "
                   "was drawn and answered, the regions chosen, times, discrimination and flags; "
                   "per test the marks, scores, times, Cronbach's alpha and who sat more than "
                   "once"),
     DeclareAnalyse, RunAnalyse},
    {"config",
     text::TrLater("Read a station configuration as the station reads it: each parameter's value "
                   "and where it came from, every message the station prints at start-up, and "
                   "what it would silently misread; exit status 0 only when the station starts "
                   "without any message"),
     DeclareConfig, RunConfig},
    {"persons",
     text::TrLater("Make the station's persons list from a class list, or show one as the "
                   "station reads it"),
     DeclarePersons, RunPersons},
    {"try",
     text::TrLater("A trial run that touches nothing: the station runs headless from a key script "
                   "on a temporary copy of the station folder, and what it would have written "
                   "there (the results table, registration lines) is shown; exit status that of "
                   "the station"),
     DeclareTry, RunTry},
    {"monitor",
     text::TrLater("The teacher's live page over a lab of stations: the status files (kvalitor "
                   "--status=FILE) and results files in the folders, every change within a "
                   "second; the page's address, with its token, is printed"),
     DeclareMonitor, RunMonitor},
    {"edit",
     text::TrLater("Edit a station folder's tasks in the browser: pictures, answer regions and "
                   "texts shown as the station draws them; saving builds the library"),
     DeclareEdit, RunEdit},
};

// Whether the text is one word: something, and no white space in it.
bool IsWord(std::string_view text) {
  return !text.empty() && text.find_first_of(" \t\n\v\f\r") == std::string_view::npos;
}

// What is wrong with the command line, in the operator's language: the
// kinds an operator meets (a word not expected, something missing, a value
// of the wrong kind), told apart by CLI11's error class and read from the
// one form that class's constructor gives its text, said through the
// catalogue; any other kind in CLI11's own words behind a lead in the
// operator's language.
std::string CommandLineFault(const CLI::Error& error) {
  const std::string_view what = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::size_t colon = what.find(": ");
    if (colon != std::string_view::npos) {
      const std::string words(what.substr(colon + 2));
      const auto count =
          static_cast<unsigned long>(std::count(words.begin(), words.end(), ' ') + 1);
      return text::TrCount("The following argument was not expected: {1}",
                           "The following arguments were not expected: {1}", count, {words});
    }
  } else if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    // "NAME is required"
    if (what == "A subcommand is required") return text::Tr("A subcommand is required");
    constexpr std::string_view kRequired = " is required";
    const std::string_view name = what.substr(0, what.size() - kRequired.size());
    if (what.ends_with(kRequired) && IsWord(name)) {
      return text::TrFormat("{1} is required", {std::string(name)});
    }
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // "NAME: COUNT required TYPE missing"
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at <= what.size();) {
      const std::size_t blank = std::min(what.find(' ', at), what.size());
      words.push_back(what.substr(at, blank - at));
      at = blank + 1;
    }
    unsigned long count = 0;
    if (words.size() == 5 && words[0].size() > 1 && words[0].ends_with(':') && IsWord(words[0]) &&
        words[2] == "required" && IsWord(words[3]) && words[4] == "missing" && !words[1].empty() &&
        words[1].find_first_not_of("0123456789") == std::string_view::npos &&
        std::from_chars(words[1].data(), words[1].data() + words[1].size(), count).ec ==
            std::errc()) {
      const std::string name(words[0].substr(0, words[0].size() - 1));
      return text::TrCount("{1}: {2} required {3} missing", "{1}: {2} required {3} missing", count,
                           {name, std::string(words[1]), std::string(words[3])});
    }
  } else if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    // "Could not convert: NAME = VALUES", the values on one line
    constexpr std::string_view kConvert = "Could not convert: ";
    if (what.starts_with(kConvert)) {
      const std::string_view rest = what.substr(kConvert.size());
      const std::size_t blank = rest.find(' ');
      const std::string_view name = rest.substr(0, blank);
      if (blank != std::string_view::npos && IsWord(name) &&
          rest.substr(blank).starts_with(" = ") &&
          rest.find_first_of("\n\r", blank) == std::string_view::npos) {
        return text::TrFormat("Could not convert: {1} = {2}",
                              {std::string(name), std::string(rest.substr(blank + 3))});
      }
    }
  }
  return text::TrFormat("Wrong command line: {1}", {std::string(what)});
}

// The first word standing where a command is expected that names none,
// said with the commands there are; "" when every command word is known.
std::string UnknownCommand(const CLI::App& app, int argc, char** argv) {
  const CLI::App* level = &app;
  std::string path = "kvaltool";
  for (int k = 1; k < argc; ++k) {
    const std::string word = argv[k];
    if (word.empty() || word[0] == '-') continue;
    const std::vector<const CLI::App*> commands =
        level->get_subcommands(std::function<bool(const CLI::App*)>());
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

// The command line parsed and its command run; the sink learns the
// command's words ("persons import") once they are known.
void RunCommandLine(int argc, char** argv, DiagnosticSink& sink) {
  CLI::App app{text::Tr(
      "kvaltool: make, inspect, preview and check task libraries of the testing station, and "
      "take its results into a spreadsheet.\nExit status: 0 on success, 1 when the command "
      "failed or found faults, 2 for a wrong command line.")};
  UseHelpInOperatorsLanguage(app);
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string(common::kKvaltoolVersionText),
                       text::Tr("the version of kvaltool"));
  // Only the command the line names declares its options, the others
  // keep their name and help for the listing: declaring every command's
  // options was most of what the parser cost a start. The command stands
  // at the first word that does not start with '-', as kvaltool's own
  // options take no value; a line naming no command declares them all.
  const Command* named = nullptr;
  for (int k = 1; k < argc; ++k) {
    if (argv[k][0] == '-') continue;
    const Command* found = std::find_if(
        std::begin(kCommands), std::end(kCommands),
        [word = std::string_view(argv[k])](const Command& c) { return word == c.name; });
    if (found != std::end(kCommands)) named = found;
    break;
  }
  for (const Command& command : kCommands) {
    CLI::App* declared = app.add_subcommand(command.name, text::Tr(command.help));
    if (named == nullptr || named == &command) command.declare(*declared);
  }

  // --help and --version are CLI11's to print; a fault is said in the
  // operator's language.
  app.failure_message([argc, argv](const CLI::App* parsed, const CLI::Error& error) {
    const std::string unknown = UnknownCommand(*parsed, argc, argv);
    return (unknown.empty() ? CommandLineFault(error) : unknown) + "\n" +
           text::Tr("Run with --help for more information.") + "\n";
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return sink.EndWith(app.exit(error) == 0 ? kSuccess : kUsage);
  }
  const CLI::App* chosen = app.get_subcommands().front();
  std::string words = chosen->get_name();
  for (const CLI::App* inner = chosen; !inner->get_subcommands().empty();) {
    inner = inner->get_subcommands().front();
    words += " " + inner->get_name();
  }
  sink.Name(words);
  const auto command =
      std::find_if(std::begin(kCommands), std::end(kCommands),
                   [chosen](const Command& c) { return chosen->get_name() == c.name; });
  command->run(sink);
}

}  // namespace

int KvaltoolMain(int argc, char** argv) {
  StartStandardOutput();
  DiagnosticSink sink;
  // No input ends the tool without a word: whatever a command did not
  // foresee is said, and the command has failed.
  try {
    RunCommandLine(argc, argv, sink);
  } catch (const std::bad_alloc&) {
    sink.Fail(text::Tr("not enough memory for this input"));
  } catch (const std::exception& error) {
    sink.Fail(common::EscapeControls(error.what()));
  } catch (...) {
    sink.Fail(text::Tr("an unexpected failure"));
  }
  if (const common::Outcome<void> finished = FinishStandardOutput(); !finished) {
    sink.Fail(finished.diagnostics());
  }
  return sink.status();
}

}  // namespace kv::tools
