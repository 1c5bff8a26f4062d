// SPDX-License-Identifier: Apache-2.0
// kvaltool config: a station configuration read as the station reads it,
// first fixed or edited when asked.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "common/drive_option.h"
#include "common/escaped_text.h"
#include "common/messages.h"
#include "tools/commands/command.h"
#include "tools/station/config_check.h"

namespace kv::tools {

namespace {

// Checks a station configuration and prints the report followed by its faults, after rewriting the
// file when --fix or --edit is given. RunConfig keeps a fixed order: drives, rewrite, check. A bad
// drive or a failed rewrite ends the run at once, so a report printed after a rewrite describes
// the new contents.
struct Options {
  std::string file;  // "" for KVALCONF here
  std::vector<std::string> drives;
  bool fix = false;
  bool edit = false;
};

// The operator's editor: $VISUAL, $EDITOR, else Debian's choice.
std::string OperatorsEditor() {
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(variable);
    // A variable set to nothing counts as not set: with VISUAL empty and EDITOR=nano the answer is
    // nano.
    if (value != nullptr && *value != '\0') return value;
  }
  return std::filesystem::exists("/usr/bin/sensible-editor") ? "sensible-editor" : "vi";
}

}  // namespace

void DeclareConfig(CLI::App& command) {
  Options& options = Given<Options>() = {};
  command.add_option("file", options.file,
                     text::Tr("the configuration file (default: KVALCONF here)"));
  command.add_option("--drive", options.drives,
                     text::Tr("a DOS drive as the station is given it, e.g. --drive C:/srv/kval"));
  command.add_flag(
      "--fix", options.fix,
      text::Tr("first rewrite the file as code page 866 with CR LF line ends, typographic "
               "characters of comments in their plain forms, keeping the original as FILE.bak"));
  // The two flags exclude each other because RunConfig does one rewrite at most, and its choice
  // would silently prefer the edit.
  command
      .add_flag("--edit", options.edit,
                text::Tr("first open the file in the editor ($VISUAL or $EDITOR) as UTF-8 with "
                         "LF line ends, and write it back as the station reads it (code page "
                         "866, CR LF), keeping the original as FILE.bak"))
      ->excludes("--fix");
}

void RunConfig(DiagnosticSink& sink) {
  const Options& options = Given<Options>();
  std::vector<DriveFolder> folders;
  // Parsed before the file is touched, so a mistyped --drive ends as a usage error with the
  // configuration unchanged.
  for (const std::string& drive : options.drives) {
    const common::ParsedDrive parsed = common::ParseDriveOption(drive);
    if (!parsed.error.empty()) return sink.Usage(common::EscapeControls(parsed.error));
    folders.push_back({parsed.drive.letter, parsed.drive.folder});
  }
  if (options.fix || options.edit) {
    // The default name is filled in only for the rewrite; CheckConfiguration below is handed the
    // option as it was given, empty included.
    const std::string path = options.file.empty() ? "KVALCONF" : options.file;
    const common::Outcome<ConfigWritten> written =
        options.edit ? EditConfiguration(path, OperatorsEditor()) : FixConfiguration(path);
    if (!written) return sink.FailAsLines(written.diagnostics());
    for (const common::Diagnostic& line : written->said) std::cout << common::Text(line) << "\n";
  }
  // The faults stand behind the report, as the station's misreadings of it.
  common::Diagnostics faults;
  // The callback only gathers the faults, because they arrive while the report is still being made
  // and are to be printed after its text.
  const ConfigReport report =
      CheckConfiguration(options.file, folders,
                         [&faults](const common::Diagnostic& fault) { faults.push_back(fault); });
  std::cout << report.text;
  for (const common::Diagnostic& fault : faults) std::cout << common::Text(fault) << "\n";
  // The report's own flag decides the status, not whether the list of faults is empty.
  if (!report.clean) sink.Failed();
}

}  // namespace kv::tools
