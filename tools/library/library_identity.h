// SPDX-License-Identifier: Apache-2.0
// Which library a sitting was sat with, known by the SHA-256 of the
// library file's bytes as they are when the results are collected (a
// library rebuilt later is another library).
#pragma once

#include <filesystem>
#include <string>

#include "common/outcome.h"

namespace kv::tools {

// The SHA-256 of the file, hex, or why it cannot be read.
common::Outcome<std::string> LibraryDigest(const std::filesystem::path& library);

// The SHA-256 of the library that the station folder holding the results
// file uses: the folder's KVALCONF read as the station reads it, its
// LibName opened as the station opens it. "" when there is no such
// configuration or library.
std::string StationLibraryDigest(const std::filesystem::path& results_file);

// The first hex digits of a digest, as messages show it.
std::string ShortDigest(const std::string& digest);

}  // namespace kv::tools
