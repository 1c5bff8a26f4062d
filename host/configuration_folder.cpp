// SPDX-License-Identifier: Apache-2.0
#include "host/configuration_folder.h"

#include <cstdlib>
#include <system_error>

#include "common/own_executable.h"
#include "platform/dos_files.h"

namespace kv::host {

// Later lookups of DOS paths depend on what is set here, so this has to run before
// ConfigurationFolder.
void SetDrives(const HostOptions& options, const std::string& program_path) {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  // When the host cannot tell its current folder, the drive mapping is left as it was.
  if (!error) platform::SetCurrentFolder(current);
  for (const DriveMapping& drive : options.drives) {
    // A relative --drive folder is fixed against the host's current folder at this moment.
    platform::SetDrive(drive.letter, std::filesystem::absolute(drive.folder, error));
  }
  platform::SetProgramFolder(std::filesystem::path(program_path).parent_path());
  platform::SetHostNames(options.utf8_host_names ? platform::HostNames::Utf8
                                                 : platform::HostNames::Cp866);
}

std::filesystem::path ConfigurationFolder(const std::optional<std::string>& argument) {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  const std::optional<std::filesystem::path> named =
      platform::ResolveDosPath(argument ? *argument : std::string("KVALCONF"));
  // A name from the command line decides the folder even if no such file exists; the default
  // KVALCONF counts only when it is there.
  if (named && (argument || std::filesystem::exists(*named, error))) {
    return std::filesystem::absolute(*named, error).parent_path();
  }
  const std::filesystem::path& self = common::OwnExecutable();
  if (!self.empty()) return self.parent_path();
  // Last resort, when the executable's own path is unknown; empty if the current folder could not
  // be read either.
  return current;
}

std::filesystem::path StateSpoolFolder() {
  // As the XDG rules say, a relative value is ignored.
  const char* state = std::getenv("XDG_STATE_HOME");
  const std::filesystem::path spool = std::filesystem::path("kvalitor") / "spool";
  if (state != nullptr && state[0] == '/') return state / spool;
  const char* home = std::getenv("HOME");
  // A relative HOME counts as no home.
  if (home == nullptr || home[0] != '/') return {};
  return std::filesystem::path(home) / ".local" / "state" / spool;
}

}  // namespace kv::host
