// SPDX-License-Identifier: Apache-2.0
#include "common/drive_option.h"

#include <filesystem>
#include <system_error>

#include "common/messages.h"

namespace kv::common {

ParsedDrive ParseDriveOption(std::string_view value) {
  ParsedDrive parsed;
  const char letter = value.empty() ? '\0' : value[0];
  const bool is_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  if (value.size() < 3 || !is_letter || value[1] != ':') {
    parsed.error = text::TrFormat(
        "--drive: {1} is not LETTER:DIR, for instance --drive=C:/srv/test", {text::Quoted(value)});
    return parsed;
  }
  const std::string folder(value.substr(2));
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    if (error && error != std::errc::no_such_file_or_directory) {
      parsed.error = text::TrFormat("--drive: {1} cannot be used: {2}",
                                    {text::Quoted(folder), error.message()});
    } else {
      parsed.error = text::TrFormat("--drive: {1} is not a folder", {text::Quoted(folder)});
    }
    return parsed;
  }
  parsed.drive.letter = static_cast<char>(letter >= 'a' ? letter - 'a' + 'A' : letter);
  parsed.drive.folder = folder;
  return parsed;
}

}  // namespace kv::common
