// SPDX-License-Identifier: Apache-2.0
// A `--drive=LETTER:DIR` option of both programs: the DOS drive LETTER (any
// case) is the host folder DIR, which must exist.
#pragma once

#include <string>
#include <string_view>

namespace kv::common {

struct DriveMapping {
  char letter = 'C';  // upper case
  std::string folder;
};

struct ParsedDrive {
  DriveMapping drive;
  std::string error;  // non-empty: why the value is no drive, as `--drive: ...`
};

// The value after `--drive=` (or `--drive `).
ParsedDrive ParseDriveOption(std::string_view value);

}  // namespace kv::common
