// SPDX-License-Identifier: Apache-2.0
#include "tools/library/station_session.h"

#include <system_error>

#include "common/cp866.h"
#include "common/exit_status.h"
#include "platform/dos_files.h"

namespace kv::tools {

// Runs the station's code on an emulated machine whose host link is Keeper: console output is
// gathered as CP866 and converted to UTF-8 on request, polls and sleeps return at once, and a wait
// for a key throws ProcessExit. The constructor links the host before it begins the session, then
// sets the folders.
class StationSession::Keeper : public machine::HostLink {
 public:
  void WaitForKey(machine::Machine& /*machine*/) override {
    throw machine::ProcessExit{common::kExitAbandoned};
  }
  void IdlePoll(machine::Machine& /*machine*/) override {}
  void Sleep(machine::Machine& /*machine*/, std::chrono::microseconds /*delay*/) override {}
  void ConsoleOutput(std::string_view cp866) override { console += cp866; }

  std::string console;
};

StationSession::StationSession(const std::vector<DriveFolder>& drives,
                               const std::filesystem::path& current_folder)
    : keeper_(std::make_unique<Keeper>()), machine_(std::make_unique<machine::Machine>()) {
  machine_->host = keeper_.get();
  session_.emplace(*machine_);
  std::error_code error;
  const std::filesystem::path current =
      current_folder.empty() ? std::filesystem::current_path(error) : current_folder;
  if (!error) platform::SetCurrentFolder(current);
  for (const DriveFolder& drive : drives) {
    platform::SetDrive(drive.letter, std::filesystem::absolute(drive.folder, error));
  }
}

// Defined here because unique_ptr needs Keeper complete; the session goes first, then the machine,
// then the keeper it points to.
StationSession::~StationSession() = default;

std::string StationSession::ConsoleText() const {
  return text::Cp866ToUtf8(keeper_->console);
}

std::string ReadToEnd(std::int16_t handle) {
  std::string bytes;
  char chunk[4096] = {};
  // A zero or negative count ends the loop, keeping the bytes read so far.
  for (std::int16_t got = 0; (got = platform::ReadHandle(handle, chunk, sizeof chunk)) > 0;) {
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace kv::tools
