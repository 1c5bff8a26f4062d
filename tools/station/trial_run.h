// A trial run before the lesson that leaves the lesson's data alone: the
// real station runs headless from a key script on a temporary copy of the
// station folder, and what it would have written there (the results
// table, a registration line, any other file) is shown instead.
#pragma once

#include <string>

namespace kv::tools {

struct TrialRequest {
  std::string folder;     // the station folder
  std::string keys;       // the key script
  std::string config;     // the station's argument inside the folder; "": KVALCONF
  std::string snapshots;  // where snap items write their pictures; "": nowhere
};

// The station's exit status (0, 1, 2, 3, 10, ...), or 1 with the reason on
// the standard error when the trial cannot be made. Nothing under the
// folder is written.
int TryStation(const TrialRequest& request);

}  // namespace kv::tools
