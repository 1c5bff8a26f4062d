// SPDX-License-Identifier: Apache-2.0
// The manifest of a task library: a TOML file with one [[task]] table per
// task (mode, palette, images from PNG files, answer regions and the
// correct one, text lines in UTF-8), read into the records the library
// holds. Every mistake found is reported with the manifest's file name
// and line; a manifest with any mistake gives no records at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "tools/library/library_file_writer.h"
#include "tools/library/task_record_encoder.h"

namespace kv::tools {

struct ManifestLibrary {
  std::uint8_t header_reserved = 0;  // the library header's unread byte
  std::vector<TaskDescription> tasks;
  std::vector<RecordBytes> records;  // task k's record, encoded and checked
};

// The tasks and their records, or every mistake by the manifest's line.
// Image files are found beside the manifest.
common::Outcome<ManifestLibrary> ReadManifest(const std::filesystem::path& path);

// As ReadManifest, of a manifest's text that stands (or would stand) at
// `path`: its images are found beside it and its faults named after it.
common::Outcome<ManifestLibrary> ReadManifestText(std::string text,
                                                  const std::filesystem::path& path);

// The library file of a sound manifest: header, records, directory.
std::optional<std::vector<std::uint8_t>> ManifestLibraryBytes(const ManifestLibrary& library);

}  // namespace kv::tools
