// SPDX-License-Identifier: Apache-2.0
#include "tests/support/station_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/cp866.h"

namespace kv::testing::files {

// Reads and writes whole files in binary mode, so line ends and end marks pass through unchanged,
// and helps tests convert and count text.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string Cp(std::string_view utf8) {
  return *kv::text::Utf8ToCp866(utf8);
}

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  // Searching on from at + 1 is what counts overlaps: "aa" stands in "aaaa" 3 times.
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

}  // namespace kv::testing::files
