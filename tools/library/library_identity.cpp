// SPDX-License-Identifier: Apache-2.0
#include "tools/library/library_identity.h"

#include <optional>

#include "common/whole_file.h"
#include "config/configuration.h"
#include "library/task_library.h"
#include "machine/machine.h"
#include "platform/dos_files.h"
#include "results/digest.h"
#include "state/test_parameters.h"
#include "tools/library/station_session.h"

namespace kv::tools {

// Hashes the whole file as read, so any changed byte gives another digest.
common::Outcome<std::string> LibraryDigest(const std::filesystem::path& library) {
  std::string error;
  const auto bytes = common::ReadWholeFile(library, error);
  if (!bytes) return common::Said(std::move(error));
  return results::Sha256Hex(common::AsText(*bytes));
}

std::string StationLibraryDigest(const std::filesystem::path& results_file) {
  std::error_code failed;
  const std::filesystem::path folder =
      std::filesystem::absolute(results_file, failed).parent_path();
  if (failed) return "";
  // Stays alive until the digest is taken, as both the configuration and LibName are opened within
  // this folder.
  const StationSession session({}, folder);
  program::ResetConfiguration();
  program::ResetTaskLibrary();
  std::string program_path;
  // The usual argv shape, ended by a null pointer, with a count of 1.
  char* argv[] = {program_path.data(), nullptr};
  try {
    // The library is named even when the station stops at it.
    program::LoadConfiguration(1, argv);
  } catch (const machine::ProcessExit&) {
  }
  std::string digest;
  // LibName may be set even if loading ended early, so it is tested rather than how loading ended.
  if (program::LibName[0] != '\0') {
    const std::int16_t handle = platform::OpenFile(program::LibName, platform::OpenMode::ReadOnly);
    // A negative handle means the open failed; the digest then stays empty.
    if (handle >= 0) {
      digest = results::Sha256Hex(ReadToEnd(handle));
      platform::CloseHandle(handle);
    }
  }
  program::ResetConfiguration();
  program::ResetTaskLibrary();
  return digest;
}

std::string ShortDigest(const std::string& digest) {
  // A digest shorter than 12 characters, or an empty one, comes back whole.
  return digest.substr(0, 12);
}

}  // namespace kv::tools
