// A library taken back into a manifest and its PNG images, in the form
// that ReadManifest turns into the same records again: unread words and
// bytes, the palette count and bytes behind an image's pixels are kept.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/library_reader.h"

namespace kv::tools {

inline constexpr const char* kManifestName = "tasks.toml";
inline constexpr const char* kImageFolder = "images";

// Writes FOLDER/tasks.toml and FOLDER/images/*.png for every task that can
// be read; `notes` gets a line for each task left out and each thing that
// rebuilding will not give back. False when a task was left out or a file
// could not be written.
bool ExtractLibrary(const LibraryFile& library, const std::string& library_name,
                    const std::filesystem::path& folder, std::vector<std::string>& notes);

// The text as a TOML basic string, quotes included.
std::string TomlString(const std::string& utf8);

}  // namespace kv::tools
