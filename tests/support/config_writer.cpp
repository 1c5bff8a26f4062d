// SPDX-License-Identifier: Apache-2.0
#include "tests/support/config_writer.h"

#include <stdexcept>

#include "common/cp866.h"
#include "tests/support/station_files.h"

namespace kv::testing {

// Turns UTF-8 lines into the bytes of a configuration file, and writes those bytes to a path; a
// line that cannot be converted throws before anything is written.
std::string ConfigFileBytes(const std::vector<std::string>& utf8_lines, FileEnding ending) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8_lines.size(); ++i) {
    const auto line = text::Utf8ToCp866(utf8_lines[i]);
    if (!line) throw std::invalid_argument("no code page 866 form: " + utf8_lines[i]);
    bytes += *line;
    const bool last = i + 1 == utf8_lines.size();
    // The ending matters only for the last line: A and B with NoLineEndThenMark give A, CR LF, B,
    // 0x1A. An empty list gives no CR LF at all, just the mark where one is asked for.
    if (!last || ending == FileEnding::LineEnd || ending == FileEnding::LineEndAndMark) {
      bytes += "\r\n";
    }
  }
  if (ending == FileEnding::LineEndAndMark || ending == FileEnding::NoLineEndThenMark) {
    bytes += '\x1A';
  }
  return bytes;
}

void WriteConfigFile(const std::filesystem::path& path, const std::vector<std::string>& utf8_lines,
                     FileEnding ending) {
  files::WriteBytes(path, ConfigFileBytes(utf8_lines, ending));
}

}  // namespace kv::testing
