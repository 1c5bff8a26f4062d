// SPDX-License-Identifier: Apache-2.0
// A library taken back into a manifest and its PNG images, in the form
// that ReadManifest turns into the same records again: unread words and
// bytes, the palette count and bytes behind an image's pixels are kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "tools/library/library_reader.h"

namespace kv::tools {

inline constexpr const char* kManifestName = "tasks.toml";
inline constexpr const char* kImageFolder = "images";

struct ExtractedFile {
  std::string name;  // inside the folder
  std::vector<std::uint8_t> bytes;
};

enum class Extracted : std::uint8_t {
  Complete,  // every task and every file
  Partial,   // a task left out, or a file that could not be written
};

// Writes FOLDER/tasks.toml and FOLDER/images/*.png for every task that can
// be read; `notes` hears each task left out, each file that could not be
// written and each thing that rebuilding will not give back. Existing
// files are written over only with `overwrite`; without it, one of them
// there already stops all. Why nothing is written (a file there already,
// no images folder), when it is not.
common::Outcome<Extracted> ExtractLibrary(const LibraryFile& library,
                                          const std::string& library_name,
                                          const std::filesystem::path& folder, bool overwrite,
                                          const common::Notes& notes);

}  // namespace kv::tools
