// SPDX-License-Identifier: Apache-2.0
// The station's configuration as the station itself reads it: each
// parameter with its value and where the value came from, every message
// the station prints while loading it, and what it would silently misread.
#pragma once

#include <string>
#include <vector>

#include "common/outcome.h"
#include "tools/library/station_session.h"

namespace kv::tools {

struct ConfigReport {
  std::string text;    // UTF-8, for the operator
  bool clean = false;  // the station starts without any message and misreads nothing
};

// The configuration named as the station's argument 1 would name it (""
// for KVALCONF in the current folder), its files resolved as the station
// resolves them with the drives given. `faults` hears each thing the
// station would misread, by the configuration's line.
ConfigReport CheckConfiguration(const std::string& file, const std::vector<DriveFolder>& drives,
                                const common::Notes& faults);

// What a rewrite did, each line as the operator reads it: the characters
// replaced, then the file written.
struct ConfigWritten {
  common::Diagnostics said;
};

// Rewrites the file as code page 866 with CR LF line ends, the original
// kept as FILE.bak; typographic characters of comments take their plain
// forms (« » as ", — as -), each named; refuses (and names by line and
// column) other characters that have no code page 866 byte, and then
// writes nothing. Why nothing was written follows what was replaced.
common::Outcome<ConfigWritten> FixConfiguration(const std::string& path);

// The file (or, when there is none, an empty one) as UTF-8 with LF line
// ends in a copy beside it, opened with the editor (a shell command, the
// copy's name its last argument); what the editor left written back as
// FixConfiguration writes it. Nothing is changed when the editor fails;
// text the station cannot hold is refused and kept in the copy, which the
// message names.
common::Outcome<ConfigWritten> EditConfiguration(const std::string& path,
                                                 const std::string& editor);

}  // namespace kv::tools
