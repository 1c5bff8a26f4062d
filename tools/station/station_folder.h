// SPDX-License-Identifier: Apache-2.0
// A ready station folder: a commented configuration, a manifest with a few
// example tasks and their pictures, an empty persons list and a note
// saying what to do next.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/outcome.h"

namespace kv::tools {

// The files of a new station folder, relative to it, in the order made.
std::vector<std::filesystem::path> StationFolderFiles();

// Makes the folder (and its parents) and writes every file of
// StationFolderFiles. Unless `force`, nothing is written when any of them
// exists already. An `images` that is a symbolic link is refused. Done,
// or why not (the files named), and what was made for it is taken back:
// the files are written whole before any takes its place.
common::Outcome<void> MakeStationFolder(const std::filesystem::path& folder, bool force);

}  // namespace kv::tools
