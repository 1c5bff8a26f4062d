// SPDX-License-Identifier: Apache-2.0
// A configuration file of any bytes, loaded as at start-up against a sound
// library of three tasks in the scratch folder. Path separators in the
// input become '_', so a value can only name files of the scratch folder
// and never a device node or a file elsewhere on the host. After a load
// that succeeds every parameter is within its limits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "config/configuration.h"
#include "library/task_library.h"
#include "state/test_parameters.h"
#include "tests/fuzz/fuzz_station.h"

namespace {

using namespace kv;

constexpr std::int16_t kLibraryTasks = 3;

void PutWord(std::vector<std::uint8_t>& bytes, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Three tasks in 640 x 350, each one answer region and nothing else to draw.
void WriteLibraryOnce() {
  static bool written = false;
  if (written) return;
  std::vector<std::uint8_t> record;
  PutWord(record, 1, 2);              // ChoiceCount
  PutWord(record, 0, 2);              // CorrectChoice
  PutWord(record, 1, 2);              // GraphicsMode
  record.resize(record.size() + 17);  // palette: no entry set
  PutWord(record, 0, 2);              // ImageCount
  for (const std::uint32_t v : {200u, 40u, 100u, 100u, 0u}) PutWord(record, v, 2);
  PutWord(record, 0, 2);  // TextLineCount
  std::vector<std::uint8_t> library = {0, 0};
  PutWord(library, kLibraryTasks, 2);
  std::vector<std::uint32_t> offsets;
  for (int k = 0; k < kLibraryTasks; ++k) {
    offsets.push_back(static_cast<std::uint32_t>(library.size()));
    library.insert(library.end(), record.begin(), record.end());
  }
  offsets.push_back(static_cast<std::uint32_t>(library.size()));
  for (const std::uint32_t offset : offsets) PutWord(library, offset, 4);
  kv::fuzz::WriteFileOrDie(kv::fuzz::ScratchFolder() / "lib.tsk", library.data(), library.size());
  written = true;
}

bool PathFieldSound(const char* field) {
  return std::memchr(field, '\0', program::kPathChars + 1) != nullptr;
}

void CheckParameters() {
  using namespace kv::program;
  if (!PathFieldSound(LibName) || !PathFieldSound(Persons) || !PathFieldSound(Output)) {
    kv::fuzz::Fail("a path field without its NUL");
  }
  // LibName may name another file of the folder that passes as a library.
  if (LibraryHandle < 0 || LibraryTaskCount < 0) kv::fuzz::Fail("library not open");
  const std::int16_t least = LibraryTaskCount > 0 ? 1 : 0;
  if (ManyTask < least || ManyTask > LibraryTaskCount) kv::fuzz::Fail("ManyTask out of range");
  for (const std::int16_t threshold : MarkThreshold) {
    if (threshold < 0 || threshold > ManyTask) kv::fuzz::Fail("a mark threshold out of range");
  }
  if (TotalTime < 1 || TotalTime > 32400) kv::fuzz::Fail("TotalTime out of range");
  if (TaskTime < 1 || TaskTime > TotalTime) kv::fuzz::Fail("TaskTime out of range");
  if (ShowTime < 1 || ShowTime > 32400) kv::fuzz::Fail("ShowTime out of range");
  if (ShowVerdict != 0 && ShowVerdict != 1) kv::fuzz::Fail("ShowVerdict not 0 or 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteLibraryOnce();
  std::vector<std::uint8_t> bytes(data, data + size);
  for (std::uint8_t& b : bytes) {
    if (b == '/' || b == '\\') b = '_';
  }
  kv::fuzz::WriteFileOrDie(kv::fuzz::ScratchFolder() / "KVALCONF", bytes.data(), bytes.size());
  kv::fuzz::FuzzStation station;
  char program_path[] = "KVALITOR.EXE";
  char config_name[] = "KVALCONF";
  char* argv[] = {program_path, config_name, nullptr};
  try {
    if (program::LoadConfiguration(2, argv) == 0) {
      CheckParameters();
    } else if (program::LibraryHandle != -1) {
      kv::fuzz::Fail("a failed load left the library open");
    }
    if (program::ConfigHandle != -1) kv::fuzz::Fail("the configuration file left open");
  } catch (const machine::ProcessExit&) {
    kv::fuzz::Fail("loading the configuration waited for a key");
  }
  return 0;
}
