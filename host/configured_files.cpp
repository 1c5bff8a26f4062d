// SPDX-License-Identifier: Apache-2.0
#include "host/configured_files.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "common/cp866.h"
#include "common/exit_status.h"
#include "common/messages.h"
#include "host/configuration_folder.h"
#include "machine/machine.h"
#include "platform/dos_files.h"
#include "platform/session.h"

namespace kv::host {

namespace {

namespace fs = std::filesystem;

// The reader's machine shows nothing and never waits for a key.
class QuietLink : public machine::HostLink {
 public:
  void WaitForKey(machine::Machine& /*machine*/) override {
    throw machine::ProcessExit{common::kExitAbandoned};
  }
  void IdlePoll(machine::Machine& /*machine*/) override {}
  void Sleep(machine::Machine& /*machine*/, std::chrono::microseconds /*delay*/) override {}
  void OperatorNote(std::string_view /*cp866*/) override {}
};

std::string Quoted(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

bool Opens(const std::string& dos_path) {
  const std::int16_t handle = platform::OpenFile(dos_path.c_str(), platform::OpenMode::ReadOnly);
  if (handle < 0) return false;
  platform::CloseHandle(handle);
  return true;
}

// The configuration as the program looks for it: the name, else the same
// name beside the program.
std::vector<std::string> ConfigurationCandidates(const std::vector<std::string>& arguments) {
  const std::string named = arguments.size() >= 2 ? arguments[1] : "KVALCONF";
  std::vector<std::string> candidates = {named};
  const std::size_t separator = arguments.front().find_last_of("/\\");
  if (separator != std::string::npos) {
    candidates.push_back(arguments.front().substr(0, separator + 1) + named);
  }
  return candidates;
}

// A drive letter that the options leave free, for the operator to give.
char FreeLetter(const HostOptions& options) {
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    bool taken = false;
    for (const DriveMapping& drive : options.drives) taken = taken || drive.letter == letter;
    if (!taken) return letter;
  }
  return 'C';
}

// Why the station does not find a configuration that is there, or nullopt.
std::optional<std::string> ConfigurationNotFound(const HostOptions& options,
                                                 const std::vector<std::string>& arguments) {
  const std::vector<std::string> candidates = ConfigurationCandidates(arguments);
  for (const std::string& candidate : candidates) {
    if (Opens(candidate)) return std::nullopt;
  }
  for (const std::string& candidate : candidates) {
    if (platform::LeadsOutOfItsDrive(candidate)) {
      return text::TrFormat(
          "the configuration {1} is reached through a symbolic link out of its drive (or an "
          "absolute one), which the station does not follow: give the folder the link leads to "
          "with --drive",
          {Quoted(candidate)});
    }
  }
  if (arguments.size() < 2) return std::nullopt;
  std::error_code error;
  const fs::path host = fs::absolute(arguments[1], error).lexically_normal();
  if (error || !fs::is_regular_file(host, error)) return std::nullopt;
  const std::string letter(1, FreeLetter(options));
  return text::TrFormat(
      "the configuration {1} lies outside the station's drives (the current folder, the "
      "program's folder and each --drive), so the station does not find it; --drive={2}:{3} "
      "reaches it as {2}:\\{4}",
      {Quoted(arguments[1]), letter, host.parent_path().string(), host.filename().string()});
}

// One line for each named file that the station will not open or where
// no table is kept.
std::vector<std::string> NameWarnings(const ConfiguredNames& names) {
  std::vector<std::string> warnings;
  const struct {
    const char* key;
    const std::string& name;
  } files[] = {{"LibName", names.library}, {"Persons", names.persons}, {"Output", names.output}};
  for (const auto& file : files) {
    if (!file.name.empty() && platform::LeadsOutOfItsDrive(file.name)) {
      warnings.push_back(text::TrFormat(
          "{1} {2} is reached through a symbolic link out of its drive (or an absolute one), "
          "which the station does not follow, so it cannot open it: give the folder the link "
          "leads to with --drive",
          {file.key, Quoted(text::Cp866ToUtf8(file.name))}));
    }
  }
  const std::optional<platform::DosDevice> device = platform::DeviceNamed(names.output);
  if (!names.output.empty() && device && *device == platform::DosDevice::NoPrinter) {
    warnings.push_back(text::TrFormat(
        "Output {1} is a DOS device, not a file: a printer port with no printer, which takes no "
        "table, so each is kept in kvalitor-spool/ beside the configuration; name a file (PRN or "
        "LPT1 for the printer)",
        {Quoted(text::Cp866ToUtf8(names.output))}));
  } else if (!names.output.empty() && device && *device != platform::DosDevice::Printer) {
    warnings.push_back(text::TrFormat(
        "Output {1} is a DOS device, not a file: no results table will be kept; name a file "
        "(PRN or LPT1 for the printer)",
        {Quoted(text::Cp866ToUtf8(names.output))}));
  }
  return warnings;
}

}  // namespace

std::vector<std::string> ConfiguredFileWarnings(const HostOptions& options,
                                                const std::vector<std::string>& arguments,
                                                ConfigurationReader reader) {
  QuietLink link;
  machine::Machine machine;
  machine.host = &link;
  machine.pool_kib = options.memory_kib;
  const platform::Session session(machine);
  SetDrives(options, arguments.front());

  // The reader gets copies of the arguments, as the program may write them.
  const auto read = [&arguments, reader](bool walk_records) {
    std::vector<std::string> argument_texts = arguments;
    std::vector<char*> argv;
    for (std::string& argument : argument_texts) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return reader(static_cast<std::int16_t>(arguments.size()), argv.data(), walk_records);
  };
  // The names without the walk of the library's records, which the run
  // makes anyway; only when they would be warned about is the walk made
  // here too, as it decides whether the station reads them at all.
  const ConfiguredNames names = read(false);
  // A configuration that names its library was found; one that does not
  // may not have been.
  if (names.library.empty()) {
    if (std::optional<std::string> not_found = ConfigurationNotFound(options, arguments)) {
      return {std::move(*not_found)};
    }
  }
  std::vector<std::string> warnings = NameWarnings(names);
  if (!warnings.empty()) warnings = NameWarnings(read(true));
  return warnings;
}

}  // namespace kv::host
