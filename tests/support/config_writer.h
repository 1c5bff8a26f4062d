// SPDX-License-Identifier: Apache-2.0
// Configuration files for tests: lines written in UTF-8, stored as code
// page 866 with CR LF line ends, the file's ending chosen by the test.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv::testing {

enum class FileEnding {
  LineEnd,            // every line ends with CR LF
  LineEndAndMark,     // ... then the end mark 0x1A
  NoLineEnd,          // the last line stops without CR LF
  NoLineEndThenMark,  // the last line is followed directly by the end mark
};

// The CP866 bytes of the lines; throws when a character has no CP866 byte.
std::string ConfigFileBytes(const std::vector<std::string>& utf8_lines,
                            FileEnding ending = FileEnding::LineEnd);

void WriteConfigFile(const std::filesystem::path& path, const std::vector<std::string>& utf8_lines,
                     FileEnding ending = FileEnding::LineEnd);

}  // namespace kv::testing
