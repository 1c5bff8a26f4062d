// SPDX-License-Identifier: Apache-2.0
// The real kvalitor binary, headless, from start-up to the first number
// prompt: transcript bytes and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/config_writer.h"
#include "tests/support/console_text.h"
#include "tests/support/library_files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/png_image.h"
#include "tests/support/screen_text.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv {
namespace {

using kv::testing::kBanner;
using kv::testing::kHelp;
using kv::testing::kNumberPrompt;

namespace fs = std::filesystem;

// Text as the transcript holds it: UTF-8, each line ended by CR LF.
std::string CrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // The CR goes in ahead of the LF, so "a\nb\n" becomes "a\r\nb\r\n". No byte of a multi-byte
    // UTF-8 character equals '\n', so Cyrillic text passes unchanged.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Values that start-up takes without a message. ManyTask 3 needs a library of at least three
// tasks, otherwise the run reports too few tasks and the exact transcripts below no longer match.
const std::vector<std::string> kSoundParameters = {
    "ManyTask 3",  "Mark3 1",     "Mark4 2",       "Mark5 3",      "TotalTime 600",
    "TaskTime 60", "ShowTime 30", "Persons p.nam", "Output r.res", "Show-Yes 2"};

struct StationResult {
  int exit_code = -1;
  std::string transcript;
  std::string output;
};

class StartupEndToEndTest : public ::testing::Test {
 protected:
  // The binary run in the folder with the key script and the program
  // arguments.
  StationResult Start(const std::vector<std::string>& keys,
                      const std::vector<std::string>& arguments = {},
                      const std::string& binary = KV_KVALITOR_BINARY, fs::path folder = {}) {
    // A default argument cannot name a non-static member, so an empty path stands for folder_.
    if (folder.empty()) folder = folder_;
    std::string script;
    for (const std::string& line : keys) script += line + "\n";
    testing::files::WriteBytes(folder / "keys.txt", script);
    // Both file names are relative: the program runs in the folder, so it finds the script just
    // written there and leaves its transcript where it is read below.
    std::vector<std::string> argv = {binary, "--keys=keys.txt", "--transcript=transcript.txt"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const testing::ProcessResult result = testing::RunProgram(argv, folder);
    // An ASSERT cannot be used in a function that returns a value; a run that timed out fails the
    // test here but is still returned.
    EXPECT_FALSE(result.timed_out);
    return {result.exit_code, testing::files::ReadBytes(folder / "transcript.txt"), result.output};
  }

  void Configure(const fs::path& where, const std::string& library,
                 const std::vector<std::string>& parameters) {
    std::vector<std::string> lines = {"LibName\t\t" + library};
    lines.insert(lines.end(), parameters.begin(), parameters.end());
    testing::WriteConfigFile(where, lines);
  }

  fs::path folder_ = testing::MakeTempFolder();
};

// A headless run's screen is seen nowhere: a configuration fault's text
// screen goes to the standard error, and nothing else.
TEST_F(StartupEndToEndTest, NoConfigurationFile) {
  const StationResult run = Start({});
  EXPECT_EQ(run.exit_code, 10) << run.output;
  EXPECT_EQ(run.transcript, CrLf(kBanner + "Нет файла конфигурации: KVALCONF\n" + kHelp));
  // The whole output is compared, so one extra line on the standard error fails the test.
  EXPECT_EQ(run.output, testing::TeletypeRows(run.transcript));
}

TEST_F(StartupEndToEndTest, ConfigurationBesideTheProgram) {
  const fs::path program_folder = folder_ / "station" / "bin";
  fs::create_directories(program_folder);
  fs::copy_file(KV_KVALITOR_BINARY, program_folder / "kvalitor");
  testing::WritePlainLibrary(program_folder / "lib.tsk", 3);
  // The library is given by its full path because the program runs in another folder, so the test
  // does not depend on where a relative name is looked up.
  Configure(program_folder / "KVALCONF", (program_folder / "lib.tsk").string(), kSoundParameters);
  // The current folder holds no configuration.
  const fs::path work = folder_ / "work";
  fs::create_directories(work);
  // Start puts the key script and the transcript in the work folder, so the program's own folder
  // gets nothing but the three files made above.
  const StationResult run = Start({"key Esc"}, {}, (program_folder / "kvalitor").string(), work);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.transcript, CrLf(kBanner + kNumberPrompt));
}

// A run does not load libpng or zlib at its start; libpng (and the zlib it
// needs) are opened by name when the first PNG is written, and that PNG is
// whole.
TEST_F(StartupEndToEndTest, LibpngIsOpenedOnlyWhenAPictureIsWritten) {
  testing::WritePlainLibrary(folder_ / "lib.tsk", 3);
  Configure(folder_ / "KVALCONF", "lib.tsk", kSoundParameters);
  // Start cannot set the environment, hence this separate runner. LD_DEBUG=files makes the dynamic
  // loader report the object files it handles, and the tests below search that report in the
  // output.
  const auto run = [&](const std::string& keys, const std::vector<std::string>& options) {
    testing::files::WriteBytes(folder_ / "keys.txt", keys);
    std::vector<std::string> argv = {KV_KVALITOR_BINARY, "--keys=keys.txt"};
    argv.insert(argv.end(), options.begin(), options.end());
    return testing::RunProgram(argv, folder_, {{"LD_DEBUG", "files"}});
  };
  const testing::ProcessResult plain = run("key Esc\n", {});
  EXPECT_EQ(plain.exit_code, 0) << plain.output;
  for (const char* library : {"libpng", "libz.so"}) {
    EXPECT_EQ(plain.output.find(library), std::string::npos) << library << "\n" << plain.output;
  }

  const fs::path snapshots = folder_ / "snaps";
  fs::create_directory(snapshots);
  const testing::ProcessResult pictured =
      run("snap prompt\nkey Esc\n", {"--snapshots=" + snapshots.string()});
  EXPECT_EQ(pictured.exit_code, 0) << pictured.output;
  // The loader writes "dynamically loaded" for a library opened at run time and "needed by" for
  // one linked in, so this text also tells how libpng came in.
  EXPECT_NE(pictured.output.find("file=libpng16.so.16 [0];  dynamically loaded"), std::string::npos)
      << pictured.output;
  const auto picture = testing::ReadPng(snapshots / "prompt.png");
  // The next line dereferences the picture, so a PNG that cannot be read has to stop the test
  // here.
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 640);
}

#if KV_HAVE_WINDOW
// The window comes from a module beside the program; a copy of the program
// without it says why it cannot open the window, and runs headless all the
// same.
TEST_F(StartupEndToEndTest, ProgramWithoutItsWindowModule) {
  fs::copy_file(KV_KVALITOR_BINARY, folder_ / "kvalitor");
  const std::string binary = (folder_ / "kvalitor").string();
  // DISPLAY is set, so a missing display name cannot be what makes the program end with 2.
  const testing::ProcessResult window =
      testing::RunProgram({binary, "--display=window"}, folder_, {{"DISPLAY", ":99"}});
  EXPECT_EQ(window.exit_code, 2);
  EXPECT_NE(window.output.find("kvalitor: the window display cannot be loaded:"), std::string::npos)
      << window.output;
  EXPECT_NE(window.output.find("kvalitor-window.so"), std::string::npos) << window.output;
  // The same copy run headless gets as far as looking for its configuration; the folder has none,
  // hence 10 and not 2.
  EXPECT_EQ(Start({}, {}, binary).exit_code, 10);
}
#endif

TEST_F(StartupEndToEndTest, EveryValueInvalid) {
  testing::WritePlainLibrary(folder_ / "lib.tsk", 4);
  // With four tasks in the library, ManyTask 5 falls to 4. TotalTime 99999 exceeds 9 hours, 9 *
  // 3600 = 32400, and becomes 32400; TaskTime then takes that value, and ShowTime 32401, one
  // second too many, falls to it as well. Show-Yes 3 becomes 2. Persons and Output have no value
  // and bring no message.
  Configure(folder_ / "station.cfg", "lib.tsk",
            {"ManyTask 5", "Mark3 0", "Mark4 -1", "Mark5 9", "TotalTime 99999", "TaskTime x",
             "ShowTime 32401", "Show-Yes 3", "Persons", "Output"});
  const StationResult run = Start({"key Esc"}, {"station.cfg"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The number is the one the program has read, not the text of the file: "TaskTime x" is reported
  // as 0. The space before the first line break belongs to the expected bytes.
  auto invalid = [](const std::string& number, const std::string& key, const std::string& text) {
    return "Недействительное число " + number + " в параметре \"" + key + "\" \n(" + text + ")\n";
  };
  auto taken = [](const std::string& key, const std::string& value) {
    return "Принимаем значение параметра \"" + key + "\" равным " + value + "\n";
  };
  const std::string overflow = "Переполнение счетчика времени (9 часов) !\n";
  // The messages must come in this order, since TaskTime and ShowTime are settled from the
  // TotalTime already corrected above them.
  const std::string expected =
      kBanner + invalid("5", "ManyTask", "количество задач за сеанс") +
      "Число задач в библиотеке меньше требуемого !\n" + taken("ManyTask", "4") +
      invalid("0", "Mark3", "определяющем уровень отметки \"3\"") + taken("Mark3", "2") +
      invalid("-1", "Mark4", "определяющем уровень отметки \"4\"") + taken("Mark4", "3") +
      invalid("9", "Mark5", "определяющем уровень отметки \"5\"") +
      "Даже решив все задачи нельзя получить отметку \"5\"\n" + taken("Mark5", "3") +
      invalid("99999", "TotalTime", "время на решение всех задач") + overflow +
      taken("TotalTime", "32400") + invalid("0", "TaskTime", "время решения каждой задачи") +
      taken("TaskTime", "32400") +
      invalid("32401", "ShowTime", "начало отсчета оставшегося времени") + overflow +
      taken("ShowTime", "32400") + invalid("3", "Show-Yes", "показ сообщения о правильности") +
      "Параметр Show-Yes может принимать лишь 2 значения:\n\t1 - выключить сообщение\n\t2 - "
      "включить\n" +
      taken("Show-Yes", "2") + kNumberPrompt;
  // Equality over the whole transcript also proves that nothing is said about Persons and Output,
  // and that the run reaches the number prompt despite all the corrections.
  EXPECT_EQ(run.transcript, CrLf(expected));
}

TEST_F(StartupEndToEndTest, LibraryWithABadFormatByte) {
  testing::WritePlainLibrary(folder_ / "lib.tsk", 2);
  std::string bytes = testing::files::ReadBytes(folder_ / "lib.tsk");
  // Only the first byte differs from a sound library, so the refusal can come from nothing else in
  // the file.
  bytes[0] = '\x01';
  testing::files::WriteBytes(folder_ / "lib.tsk", bytes);
  Configure(folder_ / "KVALCONF", "lib.tsk", kSoundParameters);
  const StationResult run = Start({});
  EXPECT_EQ(run.exit_code, 10) << run.output;
  EXPECT_EQ(
      run.transcript,
      CrLf(kBanner +
           "Указанный в KVALCONF файл \"lib.tsk\"\nне соответствует формату библиотеки\n" + kHelp));
}

}  // namespace
}  // namespace kv
