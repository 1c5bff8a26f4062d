// SPDX-License-Identifier: Apache-2.0
#include "library/library_check.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "common/cp866.h"
#include "library/task_library.h"
#include "library/task_record.h"
#include "library/task_selection.h"
#include "platform/console.h"

namespace kv::program {

using namespace kv::literals;

std::int16_t CheckLibraryRecords(const char* path, const char* config_file_name) {
  // Room for the largest record a 16-bit size names, never cleared: only
  // the bytes a read brings are walked, so no page of it is touched before
  // a read fills it.
  const auto buffer =
      std::make_unique_for_overwrite<std::uint8_t[]>(std::numeric_limits<std::uint16_t>::max());
  for (std::int16_t task = 0; task < LibraryTaskCount; ++task) {
    const TaskLocation location = LocateTask(task);
    const std::int16_t read = ReadLibraryBytes(location.start, buffer.get(), location.size);
    // A record that the file does not hold in full is walked as far as it
    // goes, so it shows up as one that reaches past its end.
    const RecordReading reading = ReadTaskRecord({buffer.get(), BytesArrived(read, location.size)});
    if (reading.fault == RecordFault::None) continue;
    platform::Print(
        "Указанный в %s файл \"%s\"\nне соответствует формату библиотеки\n"_cp866.data(),
        config_file_name, path);
    const std::string fault = DescribeRecordFault(reading.fault, reading.fault_index);
    platform::Print("Задача %d: %s\n"_cp866.data(), static_cast<int>(task), fault.c_str());
    return -1;
  }
  return 0;
}

}  // namespace kv::program
