#include "library/library_check.h"

#include <span>
#include <vector>

#include "common/cp866.h"
#include "library/task_library.h"
#include "library/task_record.h"
#include "library/task_selection.h"
#include "platform/console.h"

namespace kv::program {

using namespace kv::literals;

std::int16_t CheckLibraryRecords(const char* path, const char* config_file_name) {
  std::vector<std::uint8_t> bytes;
  for (std::int16_t task = 0; task < LibraryTaskCount; ++task) {
    const TaskLocation location = LocateTask(task);
    // What the read leaves out is cut off below: no need to clear it first.
    bytes.resize(location.size);
    const std::int16_t read = ReadLibraryBytes(location.start, bytes.data(), location.size);
    // A record that the file does not hold in full is walked as far as it
    // goes, so it shows up as one that reaches past its end.
    bytes.resize(BytesArrived(read, location.size));
    const RecordReading reading = ReadTaskRecord(bytes);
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
