// SPDX-License-Identifier: Apache-2.0
// The station's own code run inside kvaltool: a fresh emulated PC bound for
// the session's lifetime, its files resolved as the station resolves them
// (the current folder, drive letters), its console kept as text. The
// station never waits for a key here: a key read ends the call with
// machine::ProcessExit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/session.h"

namespace kv::tools {

struct DriveFolder {
  char letter = 'C';
  std::filesystem::path folder;
};

class StationSession {
 public:
  // The current folder (the default drive) is the one given, else the
  // process's; drives as given.
  explicit StationSession(const std::vector<DriveFolder>& drives = {},
                          const std::filesystem::path& current_folder = {});
  ~StationSession();
  StationSession(const StationSession&) = delete;
  StationSession& operator=(const StationSession&) = delete;

  // What the station wrote to its console so far, as UTF-8.
  std::string ConsoleText() const;

 private:
  class Keeper;
  std::unique_ptr<Keeper> keeper_;
  std::unique_ptr<machine::Machine> machine_;
  std::optional<platform::Session> session_;  // begun once the machine is set up
};

// The bytes from the handle's position to the end of its file, read
// through the station's file services.
std::string ReadToEnd(std::int16_t handle);

}  // namespace kv::tools
