// SPDX-License-Identifier: Apache-2.0
// A trial run before the lesson that leaves the lesson's data alone: the
// real station runs headless from a key script on a temporary copy of the
// station folder, and what it would have written there (the results
// table, a registration line, any other file) is shown instead.
#pragma once

#include <string>

#include "common/outcome.h"

namespace kv::tools {

struct TrialRequest {
  std::string folder;     // the station folder
  std::string keys;       // the key script
  std::string config;     // the station's argument inside the folder; "": KVALCONF
  std::string snapshots;  // where snap items write their pictures; "": nowhere
};

// The station's exit status (0, 1, 2, 3, 10, ...), or why the trial
// cannot be made; what is left out of the copy or cannot be shown goes to
// `notes` as it is met. Nothing under the folder is written.
common::Outcome<int> TryStation(const TrialRequest& request, const common::Notes& notes);

}  // namespace kv::tools
