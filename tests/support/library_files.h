// SPDX-License-Identifier: Apache-2.0
// Small sound task libraries for tests: every task a plain record with one
// answer region, the correct one (Enter always answers right), and one
// text line.
#pragma once

#include <filesystem>
#include <vector>

#include "tools/library/library_file_writer.h"

namespace kv::testing {

// Task k's record; its text line reads "Задача k", in the given mode.
tools::RecordBytes PlainTaskRecord(int k, std::int16_t graphics_mode = 1);
std::vector<tools::RecordBytes> PlainTaskRecords(int count);

// Writes a library of count plain tasks; throws when it cannot.
void WritePlainLibrary(const std::filesystem::path& path, int count);

}  // namespace kv::testing
