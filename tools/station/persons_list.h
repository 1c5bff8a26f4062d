// SPDX-License-Identifier: Apache-2.0
// The station's persons list read back as the station reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/files/text_file_faults.h"

namespace kv::tools {

struct PersonsEntry {
  int line = 0;               // as an editor counts lines
  std::int16_t number = 0;    // as the station compares it
  std::string name;           // the name the station offers, UTF-8
  bool registration = false;  // written by the station when a candidate registered
  std::string text;           // the line as the station reads it, CP866
};

struct PersonsReading {
  bool opened = false;  // the station can open the list for reading
  std::vector<PersonsEntry> entries;
  std::vector<TextFault> faults;
  // What the station reads as it is meant but a person may not: two lines
  // of one name.
  std::vector<TextFault> warnings;
};

// The list named by the DOS path, scanned with the station's own line
// reader, number and name rules. Needs a StationSession.
PersonsReading ReadPersonsList(const char* dos_path);

}  // namespace kv::tools
