// SPDX-License-Identifier: Apache-2.0
// A results file of any bytes, read back as kvaltool results reads it and
// written out as CSV. Tables and problems are reported at positions inside
// the file (a cut at its very end), tables in file order, tables never overlap, and the CSV holds
// one row per task (one for a table without tasks) behind its header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_station.h"
#include "tools/export/results_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kv::tools::ResultsReading reading = kv::tools::ReadResultsTables(bytes);
  std::size_t next_table = 0;  // the least offset the next table may have
  std::size_t rows = 1;
  for (const kv::tools::CandidateTable& table : reading.tables) {
    if (table.offset < next_table || table.offset >= size) kv::fuzz::Fail("a table out of place");
    // A table is at least its top line, personal line, heading and bottom.
    next_table = table.offset + 6 * 80;
    if (table.mark < '2' || table.mark > '5') kv::fuzz::Fail("a mark that is not 2 to 5");
    rows += table.cells.empty() ? 1 : table.cells.size();
  }
  for (const kv::tools::ResultsProblem& problem : reading.problems) {
    // A table cut off at the end of the file is reported at that end.
    if (problem.offset > size) kv::fuzz::Fail("a problem reported beyond the file");
    if (problem.what.empty()) kv::fuzz::Fail("a problem without its description");
  }
  const std::string csv = kv::tools::ResultsCsv(reading.tables);
  std::size_t line_ends = 0;
  for (std::size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) {
    ++line_ends;
  }
  // Names may hold CR LF only inside quotes, which adds line ends; never
  // fewer than one per row.
  if (line_ends < rows) kv::fuzz::Fail("the CSV lost rows");
  return 0;
}
