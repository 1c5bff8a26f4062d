// The station's configuration as the station itself reads it: each
// parameter with its value and where the value came from, every message
// the station prints while loading it, and what it would silently misread.
#pragma once

#include <string>
#include <vector>

#include "tools/library/station_session.h"

namespace kv::tools {

struct ConfigReport {
  std::string text;    // UTF-8, for the operator
  bool clean = false;  // the station starts without any message and misreads nothing
};

// The configuration named as the station's argument 1 would name it (""
// for KVALCONF in the current folder), its files resolved as the station
// resolves them with the drives given.
ConfigReport CheckConfiguration(const std::string& file, const std::vector<DriveFolder>& drives);

struct ConfigFix {
  std::string text;  // what was done, or why nothing was
  bool done = false;
};

// Rewrites the file as code page 866 with CR LF line ends, the original
// kept as FILE.bak; typographic characters of comments take their plain
// forms (« » as ", — as -), each named; refuses (and names by line and
// column) other characters that have no code page 866 byte, and then
// writes nothing.
ConfigFix FixConfiguration(const std::string& path);

// The file (or, when there is none, an empty one) as UTF-8 with LF line
// ends in a copy beside it, opened with the editor (a shell command, the
// copy's name its last argument); what the editor left written back as
// FixConfiguration writes it. Nothing is changed when the editor fails;
// text the station cannot hold is refused and kept in the copy, which the
// message names.
ConfigFix EditConfiguration(const std::string& path, const std::string& editor);

}  // namespace kv::tools
