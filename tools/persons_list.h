// The station's persons list: made from a class list as a spreadsheet or
// an editor saves it, and read back as the station reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/text_file_faults.h"

namespace kv::tools {

struct PersonsImport {
  std::string bytes;  // the list (CP866, CR LF, end mark); empty when there are errors
  int persons = 0;
  std::vector<std::string> warnings;  // "FILE:LINE: what"
  std::vector<std::string> errors;    // "FILE:LINE: what"
};

// A class list in UTF-8 (a byte order mark, LF or CR LF allowed): lines of
// number<TAB>name or number;name, or CSV under a header line number,name
// (or number;name). Numbers 1 to 32767, each once; names of at most 37
// characters (longer ones cut, with a warning) that have code page 866
// bytes. Imported lines read "%5d. NAME", so that the station's own
// registration lines ("%5d.<TAB>NAME") stay told apart.
PersonsImport ImportPersons(std::string_view utf8, const std::string& file_name);

struct PersonsEntry {
  int line = 0;               // as an editor counts lines
  std::int16_t number = 0;    // as the station compares it
  std::string name;           // the name the station offers, UTF-8
  bool registration = false;  // written by the station when a candidate registered
};

struct PersonsReading {
  bool opened = false;  // the station can open the list for reading
  std::vector<PersonsEntry> entries;
  std::vector<TextFault> faults;
};

// The list named by the DOS path, scanned with the station's own line
// reader, number and name rules. Needs a StationSession.
PersonsReading ReadPersonsList(const char* dos_path);

}  // namespace kv::tools
