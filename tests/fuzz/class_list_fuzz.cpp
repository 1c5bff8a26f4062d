// SPDX-License-Identifier: Apache-2.0
// A class list of any bytes, as a text list or, when it looks like one, a
// spreadsheet, imported as kvaltool persons import does. Either there are
// errors and no persons, or every person has a number from 1 to 32767 of
// its own and a name the station can hold (1 to 37 code page 866 bytes,
// no control byte, no ';' or tab, no digit or dot in front), and the list
// made of them ends with its end mark.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_station.h"
#include "tools/station/class_list_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An .xls is read by libfreexl in a child process, which reads past its
  // buffers on some damaged files: those faults are the library's, kvaltool
  // survives them (class_list_import_test), and here they would count as
  // this harness's.
  constexpr std::string_view kOle2 = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  if (std::string_view(reinterpret_cast<const char*>(data), size).starts_with(kOle2)) return 0;
  // The spreadsheet readers read a file, as kvaltool gives them one.
  static const std::string path = "/tmp/class_list_fuzz." + std::to_string(::getpid());
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  kv::tools::ClassListOptions options;
  options.with_class = size > 0 && (data[0] & 1) != 0;
  const kv::common::Outcome<kv::tools::PersonsImport> list =
      kv::tools::ImportClassList(path, options, [](const kv::common::Diagnostic&) {});
  if (!list) return 0;
  if (list->persons.empty()) kv::fuzz::Fail("a list without persons");
  std::set<int> numbers;
  for (const kv::tools::ImportedPerson& person : list->persons) {
    if (person.number < 1 || person.number > 32767) kv::fuzz::Fail("a number out of range");
    if (!numbers.insert(person.number).second) kv::fuzz::Fail("a number twice");
    if (person.cp866.empty() || person.cp866.size() > 37) kv::fuzz::Fail("a name's length");
    for (const char c : person.cp866) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F || c == ';') kv::fuzz::Fail("a byte the name cannot hold");
    }
    if ((person.cp866[0] >= '0' && person.cp866[0] <= '9') || person.cp866[0] == '.') {
      kv::fuzz::Fail("a name the station takes for part of the number");
    }
  }
  const kv::common::Outcome<kv::tools::MergedList> merged =
      kv::tools::PersonsListBytes(*list, nullptr, "", [](const kv::common::Diagnostic&) {});
  if (!merged) kv::fuzz::Fail("a sound list not written");
  if (merged->bytes.empty() || merged->bytes.back() != '\x1A') kv::fuzz::Fail("no end mark");
  return 0;
}
