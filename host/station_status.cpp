// SPDX-License-Identifier: Apache-2.0
#include "host/station_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "candidate/identification.h"
#include "common/cp866.h"
#include "common/json_text.h"
#include "state/station_status.h"
#include "state/test_parameters.h"
#include "state/test_state.h"

namespace kv::host {

namespace {

// Makes the station's status as a line of JSON and keeps a file up to date with it.
// StationStatusJson builds the first members from the program's global state and appends `place`,
// which brings the closing brace. StatusFile::Update compares the whole text with the last one
// written and replaces the file only on a difference.
const char* PhaseName(program::StationPhase phase) {
  switch (phase) {
    case program::StationPhase::kIdentifying:
      return "identifying";
    case program::StationPhase::kTesting:
      return "testing";
    case program::StationPhase::kResults:
      return "results";
    case program::StationPhase::kStarting:
      break;
  }
  return "starting";
}

std::string Number(long value) {
  return std::to_string(value);
}

}  // namespace

std::string StationStatusJson(std::string_view place) {
  using namespace program;
  std::string json = std::string("{\"state\":\"") + PhaseName(Phase) + "\"";
  if (Phase == StationPhase::kTesting || Phase == StationPhase::kResults) {
    json += ",\"candidate\":" + text::JsonString(text::Cp866ToUtf8(CandidateName));
    json += ",\"number\":" + Number(PersonalNumber);
    json += ",\"tasks\":" + Number(ManyTask) + ",\"score\":" + Number(Score);
    // Time used may pass the limit: 60 allowed and 63 used give 0, not -3.
    json += ",\"test_seconds_left\":" + Number(std::max(0, TotalTime - TestSeconds));
  }
  if (Phase == StationPhase::kTesting) {
    json += ",\"task\":" + Number(CurrentTask + 1);
    json += ",\"task_seconds_left\":" + Number(std::max(0, TaskLimit - TaskSeconds));
  }
  if (Phase == StationPhase::kResults && ShownMark != 0) {
    json += ",\"mark\":\"" + std::string(1, ShownMark) + "\"";
  }
  json += place;
  return json;
}

// Begins with a comma and closes an object it did not open, so it is valid JSON only after
// StationStatusJson's part.
std::string StationPlaceJson() {
  std::error_code error;
  std::string json =
      ",\"folder\":" + text::JsonString(std::filesystem::current_path(error).string());
  // gethostname need not end a cut name with a zero; the last byte is kept from it and stays 0.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  json += ",\"host\":" + text::JsonString(host) + ",\"pid\":" + Number(::getpid()) + "}";
  return json;
}

// written_ is set only after the rename, so a failed update is tried again even with the same
// json.
std::string StatusFile::Update(const std::string& json) {
  if (json == written_) return "";
  // Beside the file itself, since rename works only within one file system.
  const std::filesystem::path temporary = path_.string() + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return temporary.string() + ": " + std::strerror(errno);
  const std::string line = json + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // Closed whether or not the write succeeded, so the descriptor does not leak.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path_.c_str()) != 0) {
    // Taken before unlink, which may change errno.
    const std::string why = std::strerror(errno);
    ::unlink(temporary.c_str());
    return path_.string() + ": " + why;
  }
  written_ = json;
  return "";
}

}  // namespace kv::host
