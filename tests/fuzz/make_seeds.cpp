// Writes the seed corpora of the fuzz harnesses from the fixtures the test
// suite builds its station files with: make_seeds CORPUS_FOLDER writes
// CORPUS_FOLDER/<harness>/<seed>. The seeds are committed; run this again
// when the fixtures change.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "candidate/identification.h"
#include "common/cp866.h"
#include "machine/machine.h"
#include "memory/paragraph_allocator.h"
#include "platform/dos_files.h"
#include "platform/services.h"
#include "report/results_report.h"
#include "state/test_parameters.h"
#include "state/test_state.h"
#include "tests/support/config_writer.h"
#include "tests/support/library_files.h"
#include "tests/support/machine_fixture.h"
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
  kv::testing::files::WriteBytes(path, bytes);
}

void Library(const fs::path& path, const std::vector<tools::RecordBytes>& records) {
  if (!tools::WriteLibraryFile(path, records))
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

void LibrarySeeds(const fs::path& folder) {
  Library(folder / "plain_one.tsk", kv::testing::PlainTaskRecords(1));
  Library(folder / "plain_modes.tsk",
          {kv::testing::PlainTaskRecord(0, 0), kv::testing::PlainTaskRecord(1, 1),
           kv::testing::PlainTaskRecord(2, 2)});
  Library(folder / "rich.tsk", {RichTask(1), RichTask(2)});
  Library(folder / "rich_200_lines.tsk", {RichTask(0)});
  Library(folder / "no_tasks.tsk", {});
  kv::testing::WriteOneRegionLibrary(folder / "one_region.tsk", 4);
}

const std::vector<std::string> kSound = {
    "LibName\t\tlib.tsk", "ManyTask 3",  "Mark3 1",     "Mark4 2",       "Mark5 3",
    "TotalTime 600",      "TaskTime 60", "ShowTime 30", "Persons p.nam", "Output r.res",
    "Show-Yes 2"};

void ConfigurationSeeds(const fs::path& folder) {
  Save(folder / "sound", kv::testing::ConfigFileBytes(kSound));
  Save(folder / "sound_end_mark",
       kv::testing::ConfigFileBytes(kSound, kv::testing::FileEnding::LineEndAndMark));
  Save(folder / "last_line_open", kv::testing::ConfigFileBytes({"manytask 2", "libname lib.tsk"},
                                                               kv::testing::FileEnding::NoLineEnd));
  Save(folder / "invalid_values",
       kv::testing::ConfigFileBytes(
           {"Libname lib.tsk", "ManyTask=25", "ManyTasks 25", "Mark5 25", "TotalTime 32401",
            "TaskTime 99999999999", "ShowTime -5", "Show-Yes 3", "Output", " Persons x"},
           kv::testing::FileEnding::NoLineEndThenMark));
  Save(folder / "notes_and_twice",
       kv::testing::ConfigFileBytes({"Заметки оператора", "LibName lib.tsk", "LibName other.tsk",
                                     "\tManyTask 1", "ManyTask 12 tasks", "Output CON"}));
  Save(folder / "no_libname", kv::testing::ConfigFileBytes({"ManyTask 3"}));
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

// Results files as the station writes them: the report of a few tests of
// correct, wrong and timed-out answers, one to fourteen tasks.
void ResultsSeeds(const fs::path& folder) {
  machine::Machine machine;
  kv::testing::ScriptedHost host;
  machine.clock.SetVirtual(machine::CivilTime{});
  machine.host = &host;
  machine::Bind(&machine);
  platform::ResetServices();
  program::ResetProgram();
  platform::SetCurrentFolder(folder);
  const program::TaskResult sheet[] = {{0, 5, program::kOutcomeCorrect},
                                       {12, 30, program::kOutcomeTimeOut},
                                       {3, 17, 2},
                                       {999, 999, program::kOutcomeCorrect},
                                       {7, 0, 0},
                                       {45, 61, 11},
                                       {100, 1, program::kOutcomeCorrect},
                                       {8, 9, program::kOutcomeTimeOut},
                                       {1, 2, 1},
                                       {2, 3, program::kOutcomeCorrect},
                                       {4, 4, 4},
                                       {5, 5, program::kOutcomeCorrect},
                                       {6, 60, program::kOutcomeTimeOut},
                                       {9, 99, 9}};
  program::ManyTask = 14;
  program::MarkThreshold[0] = 5;
  program::MarkThreshold[1] = 8;
  program::MarkThreshold[2] = 11;
  program::AnswerSheet = program::AllocParagraphs(14 * program::kTaskResultBytes);
  for (std::int16_t i = 0; i < 14; ++i) program::SetTaskResult(i, sheet[i]);
  struct Report {
    const char* file;
    std::int16_t number;
    const char* name;
    std::int16_t tasks;
  };
  const Report reports[] = {{"two_tables.res", 42, "Иванов", 9},
                            {"two_tables.res", 7, "Борисова Вера 11Б, \"А\"", 14},
                            {"no_tasks.res", 1, "Ким", 0},
                            {"one_row.res", 31000, "A", 7}};
  for (const Report& report : reports) {
    std::snprintf(program::Output, sizeof program::Output, "%s", report.file);
    program::PersonalNumber = report.number;
    std::snprintf(program::CandidateName, sizeof program::CandidateName, "%s",
                  Cp(report.name).c_str());
    program::Score = report.tasks / 2;
    program::TestSeconds = static_cast<std::int16_t>(report.tasks * 10);
    host.keys.push_back({machine::kKeyEnter, {}});  // the good-bye prompt
    program::ReportResults(report.tasks);
  }
  platform::ResetServices();
  machine::Bind(nullptr);
  // Power lost in the middle of the second table, then another table.
  const std::string two = kv::testing::files::ReadBytes(folder / "two_tables.res");
  const std::string one = kv::testing::files::ReadBytes(folder / "one_row.res");
  Save(folder / "cut_then_whole.res", two.substr(0, two.size() - 300) + one);
}

// The example manifest with its pictures beside it, and a small one.
void ManifestSeeds(const fs::path& folder) {
  std::string example =
      kv::testing::files::ReadBytes(fs::path(KV_SOURCE_DIR) / "examples/tasks.toml");
  for (std::size_t at = example.find("images/"); at != std::string::npos;
       at = example.find("images/", at)) {
    example.erase(at, 7);
  }
  Save(folder / "example.toml", example);
  Save(folder / "small.toml",
       "[[task]]\nmode = 2\npalette = [\"black\", 7, \"default\", \"yellow\"]\n"
       "images = [{ file = \"square.png\", x = 8, y = 16 }]\n"
       "regions = [{ x = 0, y = 0, width = 40, height = 20 }, "
       "{ x = 100, y = 0, width = 40, height = 20 }]\ncorrect = 1\n"
       "texts = [{ x = 10, y = 300, colour = 14, text = \"Сколько?\", slant = true }]\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds CORPUS_FOLDER\n");
    return 2;
  }
  const fs::path corpus = argv[1];
  for (const char* harness :
       {"library_fuzz", "configuration_fuzz", "persons_fuzz", "results_fuzz", "manifest_fuzz"}) {
    fs::create_directories(corpus / harness);
  }
  LibrarySeeds(corpus / "library_fuzz");
  ConfigurationSeeds(corpus / "configuration_fuzz");
  PersonsSeeds(corpus / "persons_fuzz");
  ResultsSeeds(corpus / "results_fuzz");
  ManifestSeeds(corpus / "manifest_fuzz");
  return 0;
}
