// Writes the seed corpora of the fuzz harnesses from the fixtures the test
// suite builds its station files with: make_seeds CORPUS_FOLDER writes
// CORPUS_FOLDER/<harness>/<seed>. The seeds are committed; run this again
// when the fixtures change.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "tests/support/config_writer.h"
#include "tests/support/library_files.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/library_file_writer.h"
#include "tools/task_record_encoder.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;

std::string Cp(const std::string& utf8) {
  return *text::Utf8ToCp866(utf8);
}

std::vector<std::uint8_t> Blob(std::uint16_t width, std::uint16_t height) {
  tools::Raster raster{width, height, {}};
  for (int i = 0; i < width * height; ++i)
    raster.indexes.push_back(static_cast<std::uint8_t>(i % 16));
  return *tools::EncodeImageBlob(raster);
}

// A task with every part a record has: palette, images (one with bytes
// behind its blob), several regions, upright, slanted and empty text lines.
tools::RecordBytes RichTask(std::int16_t mode) {
  tools::TaskDescription task;
  task.graphics_mode = mode;
  task.correct_choice = 2;
  task.palette_count = 16;
  for (int k = 0; k < 16; ++k) task.palette[k] = static_cast<std::int8_t>(k % 5 == 4 ? -1 : k * 4);
  task.images = {{10, 20, Blob(16, 6), 0, 0}, {600, 150, Blob(50, 4), 3, 0}};
  task.regions = {{100, 30, 20, 200}, {100, 30, 220, 200}, {100, 30, 420, 200}};
  task.lines = {{40, 10, 14, Cp("Сколько будет 2 + 2?"), 0},
                {0x1000 | 300, 60, 9, Cp("наклонный"), 0},
                {0x0C00 | 5, 90, 3, "upright", 0},
                {8, 120, 1, "", 0}};
  return *tools::EncodeTaskRecord(task);
}

void Save(const fs::path& path, const std::string& bytes) {
  testing::files::WriteBytes(path, bytes);
}

void Library(const fs::path& path, const std::vector<tools::RecordBytes>& records) {
  if (!tools::WriteLibraryFile(path, records))
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

void LibrarySeeds(const fs::path& folder) {
  Library(folder / "plain_one.tsk", testing::PlainTaskRecords(1));
  Library(folder / "plain_modes.tsk",
          {testing::PlainTaskRecord(0, 0), testing::PlainTaskRecord(1, 1),
           testing::PlainTaskRecord(2, 2)});
  Library(folder / "rich.tsk", {RichTask(1), RichTask(2)});
  Library(folder / "rich_200_lines.tsk", {RichTask(0)});
  Library(folder / "no_tasks.tsk", {});
  testing::WriteOneRegionLibrary(folder / "one_region.tsk", 4);
}

const std::vector<std::string> kSound = {
    "LibName\t\tlib.tsk", "ManyTask 3",  "Mark3 1",     "Mark4 2",       "Mark5 3",
    "TotalTime 600",      "TaskTime 60", "ShowTime 30", "Persons p.nam", "Output r.res",
    "Show-Yes 2"};

void ConfigurationSeeds(const fs::path& folder) {
  Save(folder / "sound", testing::ConfigFileBytes(kSound));
  Save(folder / "sound_end_mark",
       testing::ConfigFileBytes(kSound, testing::FileEnding::LineEndAndMark));
  Save(folder / "last_line_open",
       testing::ConfigFileBytes({"manytask 2", "libname lib.tsk"}, testing::FileEnding::NoLineEnd));
  Save(folder / "invalid_values",
       testing::ConfigFileBytes(
           {"Libname lib.tsk", "ManyTask=25", "ManyTasks 25", "Mark5 25", "TotalTime 32401",
            "TaskTime 99999999999", "ShowTime -5", "Show-Yes 3", "Output", " Persons x"},
           testing::FileEnding::NoLineEndThenMark));
  Save(folder / "notes_and_twice",
       testing::ConfigFileBytes({"Заметки оператора", "LibName lib.tsk", "LibName other.tsk",
                                 "\tManyTask 1", "ManyTask 12 tasks", "Output CON"}));
  Save(folder / "no_libname", testing::ConfigFileBytes({"ManyTask 3"}));
}

void PersonsSeeds(const fs::path& folder) {
  const std::string list =
      Cp("    1.\tАнтонов Антон\r\n    7.\tБорисова Вера 11Б\r\n"
         "   12. Ким\r\n 0012\tдубль\r\nпримечание\r\n");
  Save(folder / "listed", list + "\x1A");
  Save(folder / "no_end_mark", list);
  Save(folder / "lf_only", Cp("7 Иванов\n12 Петров\n"));
  Save(folder / "empty", "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds CORPUS_FOLDER\n");
    return 2;
  }
  const fs::path corpus = argv[1];
  for (const char* harness : {"library_fuzz", "configuration_fuzz", "persons_fuzz"}) {
    fs::create_directories(corpus / harness);
  }
  LibrarySeeds(corpus / "library_fuzz");
  ConfigurationSeeds(corpus / "configuration_fuzz");
  PersonsSeeds(corpus / "persons_fuzz");
  return 0;
}
