// SPDX-License-Identifier: Apache-2.0
// Whole files as byte strings, for tests that compare what the station
// wrote with what it should have written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv::testing::files {

// The file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// A UTF-8 text as CP866 bytes (the text must have them).
std::string Cp(std::string_view utf8);
// How often part stands in text, overlaps included.
std::size_t Count(std::string_view text, std::string_view part);

}  // namespace kv::testing::files
