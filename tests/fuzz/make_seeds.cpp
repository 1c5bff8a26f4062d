// SPDX-License-Identifier: Apache-2.0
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
#include "machine/machine.h"
#include "memory/paragraph_allocator.h"
#include "platform/dos_files.h"
#include "platform/session.h"
#include "report/results_report.h"
#include "state/test_parameters.h"
#include "state/test_state.h"
#include "tests/support/config_writer.h"
#include "tests/support/library_files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/library/library_file_writer.h"
#include "tools/library/task_record_encoder.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;
using kv::testing::files::Cp;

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

  // Cut files: the rich library ending inside a record and inside its
  // directory.
  const std::string rich = kv::testing::files::ReadBytes(folder / "rich.tsk");
  Save(folder / "cut_in_record.tsk", rich.substr(0, rich.size() / 2));
  Save(folder / "cut_in_directory.tsk", rich.substr(0, rich.size() - 6));
  // Huge counts: 32767 tasks claimed before a directory of three entries;
  // a record whose image count and image length are the largest a word
  // holds.
  std::string claimed = rich;
  claimed[2] = '\xFF';
  claimed[3] = '\x7F';
  Save(folder / "huge_task_count.tsk", claimed);
  tools::RecordBytes huge = kv::testing::PlainTaskRecord(0);
  huge[23] = 0xFF;
  huge[24] = 0x7F;
  huge.insert(huge.begin() + 25, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF});
  Library(folder / "huge_counts.tsk", {huge});
  // More than 8192 tasks: a directory longer than 32 KiB, every entry but
  // the last naming one record.
  const tools::RecordBytes one = kv::testing::PlainTaskRecord(0);
  constexpr std::uint32_t kTasks = 8200;
  std::string many = std::string("\0\0", 2) + static_cast<char>(kTasks & 0xFF) +
                     static_cast<char>(kTasks >> 8) + std::string(one.begin(), one.end());
  for (std::uint32_t k = 0; k <= kTasks; ++k) {
    const std::uint32_t offset = k < kTasks ? 4 : 4 + static_cast<std::uint32_t>(one.size());
    for (int i = 0; i < 4; ++i) many += static_cast<char>(offset >> (8 * i));
  }
  Save(folder / "directory_over_32k.tsk", many);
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
  // Huge numbers, control bytes in a name, a cut last line and lines far
  // longer than a line buffer.
  Save(folder / "huge_numbers",
       Cp("99999999999. Иванов\r\n32768 Петров\r\n-7 Ким\r\n7\x1B[2J\bЛи\r\n12 Ан"));
  Save(folder / "long_line",
       "    7.\t" + std::string(5000, 'x') + "\r\n   12. " + std::string(3000, '\xE0'));
}

// Results files as the station writes them: the report of a few tests of
// correct, wrong and timed-out answers, one to fourteen tasks.
void ResultsSeeds(const fs::path& folder) {
  machine::Machine machine;
  kv::testing::ScriptedHost host;
  machine.clock.SetVirtual(machine::CivilTime{});
  machine.host = &host;
  std::optional<platform::Session> session(std::in_place, machine);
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
  // The report appends: the files of an earlier run would grow.
  for (const Report& report : reports) fs::remove(folder / report.file);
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
  session.reset();
  // Power lost in the middle of the second table, then another table.
  const std::string two = kv::testing::files::ReadBytes(folder / "two_tables.res");
  const std::string one = kv::testing::files::ReadBytes(folder / "one_row.res");
  Save(folder / "cut_then_whole.res", two.substr(0, two.size() - 300) + one);
  // Cut in each part of a table: the personal line, the heading, a row of
  // cells, the bottom line, before the end mark.
  for (const std::size_t size :
       {std::size_t{100}, std::size_t{300}, std::size_t{450}, one.size() - 40, one.size() - 1}) {
    Save(folder / ("cut_at_" + std::to_string(size) + ".res"), one.substr(0, size));
  }

  // Huge counts: numbers wider than their fields, a name holding a
  // table's opening, and many tables, for inputs far longer than a table.
  std::vector<tools::CandidateTable> tables;
  tables.push_back(kv::testing::Table(32767, "╔═════╤ Двоечник", 999, 32767, "2079-12-31",
                                      {{32767, 255, 32767}, {-32768, -2, 0}, {12345, -1, 9999}}));
  tables.push_back(kv::testing::Table(-32768, "=HYPERLINK(\"x\")", 0, -1, "1980-01-01", {}));
  Save(folder / "huge_counts.res", kv::testing::ResultsFileBytes(tables));
  tables.clear();
  for (int k = 0; k < 60; ++k) {
    std::vector<kv::testing::Cell> cells;
    for (int c = 0; c < 1 + k % 20; ++c) cells.push_back({(k * 7 + c) % 300, c % 4 - 2, c * 3});
    tables.push_back(
        kv::testing::Table(k + 1, "Ученик " + std::to_string(k), 20, k * 10, "2024-03-01", cells));
  }
  Save(folder / "many_tables.res", kv::testing::ResultsFileBytes(tables));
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

  // Keys and nesting at the bounds the reader holds a manifest to, and
  // beyond them; the parser's own recursion lies behind those bounds.
  const auto parts = [](int count, const std::string& part) {
    std::string key = part;
    for (int k = 1; k < count; ++k) key += "." + part;
    return key;
  };
  std::string nested = "x = ";
  for (int k = 0; k < 15; ++k) nested += "[{" + parts(3, "a") + " = ";
  nested += "1";
  for (int k = 0; k < 15; ++k) nested += "}]";
  Save(folder / "deep_within_bounds.toml",
       "[" + parts(31, "t") + "]\n" + parts(32, "\"k\"") + " = '''" + std::string(40, '.') +
           "'''\n" + nested +
           "\n[[task]]\nmode = 0\nregions = [{x=0,y=0,width=1,height=1}]\ncorrect = 0\n");
  Save(folder / "key_beyond_bounds.toml",
       "[[task]]\nmode = 1\n" + parts(33, "a") + " = 1\n" + parts(400, "b") + " = 2\n");
  // The key that once overflowed the parser's stack.
  Save(folder / "dotted_key_200001.toml", "[[task]]\n" + parts(200001, "a") + " = 1\n");
  Save(folder / "nesting_beyond_bounds.toml", "[[task]]\nx = " + std::string(33, '[') +
                                                  std::string(33, ']') +
                                                  "\ny = " + std::string(200, '{') + "\n");
  // Huge counts and values: numbers beyond every field, more regions than
  // a task may have, a text line past the screen, bytes past a record.
  std::string regions = "regions = [";
  for (int k = 0; k < 300; ++k) regions += "{x=" + std::to_string(k) + ",y=0,width=1,height=1},";
  Save(folder / "huge_counts.toml",
       "header_reserved = 99999999999\n[[task]]\nmode = 2\npalette_count = 255\n"
       "palette = [63, -128, 64, 9223372036854775807]\n" +
           regions +
           "]\ncorrect = -9223372036854775808\n"
           "images = [{ file = \"square.png\", x = 32767, y = -32768, extra_length = 65535 }]\n"
           "texts = [{ x = 1023, y = 32767, colour = 255, flags = 0xEC00, reserved = 255, "
           "text = \"" +
           std::string(600, 'W') + "\" }]\n");
  std::string many_tasks;
  for (int k = 0; k < 200; ++k) {
    many_tasks += "[[task]]\nmode = " + std::to_string(k % 3) +
                  "\nregions = [{ x = 1, y = 2, width = 3, height = 4 }]\ncorrect = 0\n";
  }
  Save(folder / "many_tasks.toml", many_tasks);
  // Cut files: the example ending at a third, at half and just before its
  // end.
  for (const std::size_t size : {example.size() / 3, example.size() / 2, example.size() - 40}) {
    Save(folder / ("example_cut_at_" + std::to_string(size) + ".toml"), example.substr(0, size));
  }
}

// The class list fixtures in each encoding and format but .xls (see the
// harness), the station's own list and names alone.
void ClassListSeeds(const fs::path& folder) {
  for (const auto& entry :
       fs::directory_iterator(fs::path(KV_SOURCE_DIR) / "tests" / "class_lists")) {
    if (entry.path().extension() != ".py" && entry.path().extension() != ".xls") {
      fs::copy_file(entry.path(), folder / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }
  Save(folder / "station_list.txt", "    1. \x80\xAB\xA5\xAA\xE1\xA5\xA5\xA2\r\n\x1A");
  Save(folder / "names.txt", "Алексеев Пётр\nБорисова Анна\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds CORPUS_FOLDER\n");
    return 2;
  }
  const fs::path corpus = argv[1];
  for (const char* harness : {"library_fuzz", "configuration_fuzz", "persons_fuzz", "results_fuzz",
                              "manifest_fuzz", "class_list_fuzz"}) {
    fs::create_directories(corpus / harness);
  }
  LibrarySeeds(corpus / "library_fuzz");
  ConfigurationSeeds(corpus / "configuration_fuzz");
  PersonsSeeds(corpus / "persons_fuzz");
  ResultsSeeds(corpus / "results_fuzz");
  ManifestSeeds(corpus / "manifest_fuzz");
  ClassListSeeds(corpus / "class_list_fuzz");
  return 0;
}
