// SPDX-License-Identifier: Apache-2.0
#include "config/config_parameters.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "app/program.h"
#include "common/cp866.h"
#include "config/configuration.h"
#include "library/task_library.h"
#include "platform/dos_files.h"
#include "tests/support/config_writer.h"
#include "tests/support/console_text.h"
#include "tests/support/library_files.h"
#include "tests/support/machine_fixture.h"

namespace kv::program {
namespace {

// Every parameter valid, whatever a case's own line in front (the first
// match wins) makes of another's range; they settle a library of 40 tasks,
// ManyTask 20 and TotalTime 3600.
const std::vector<std::string> kSoundLines = {"LibName lib.tsk", "ManyTask 20", "Mark3 1",
                                              "Mark4 1",         "Mark5 1",     "TotalTime 3600",
                                              "TaskTime 1",      "ShowTime 60", "Persons p.nam",
                                              "Output out.res",  "Show-Yes 2"};
const std::map<Measure, std::int32_t> kSettled = {
    {Measure::LibraryTaskCount, 40}, {Measure::ManyTask, 20}, {Measure::TotalTime, 3600}};

// A Fixed bound is the Amount itself; otherwise it is that many twentieths of a settled measure,
// multiplied before dividing so that the fraction is dropped only once. An Amount of 18 on
// ManyTask gives 20 * 18 / 20 = 18.
std::int32_t Expected(const Bound& bound) {
  return bound.Of == Measure::Fixed ? bound.Amount : kSettled.at(bound.Of) * bound.Amount / 20;
}

// The test parameter is an index into ConfigParameterRows(), so the table itself supplies the
// keys, ranges and texts that the station is checked against.
class ConfigParametersTest : public testing::ProgramTest,
                             public ::testing::WithParamInterface<std::size_t> {
 protected:
  ConfigParametersTest() {
    platform::SetCurrentFolder(folder_);
    testing::WritePlainLibrary(folder_ + "/lib.tsk", 40);
  }

  // The parameter's value after loading the sound lines behind `front`,
  // and what the station said.
  std::int32_t Load(const ConfigParameter& row, const std::string& front) {
    // One test calls Load four times and a successful load leaves the library open, so the
    // previous round's handle is closed before the state is reset.
    platform::CloseHandle(LibraryHandle);
    ResetProgram();
    // The checks below expect a message at position 0, so no text of an earlier round may remain.
    console().clear();
    std::vector<std::string> lines = {front};
    lines.insert(lines.end(), kSoundLines.begin(), kSoundLines.end());
    testing::WriteConfigFile(folder_ + "/KVALCONF", lines);
    std::string program_path = "/nowhere/kvalitor";
    char* argv[] = {program_path.data(), nullptr};
    EXPECT_EQ(LoadConfiguration(1, argv), 0);
    // The stored number is smaller than the written one by StoredLess (Show-Yes 2 is held as 1);
    // adding it back gives the number as it stands in the file.
    return *row.Number + row.StoredLess;
  }

  std::string folder_ = testing::MakeTempFolder();
};

TEST_P(ConfigParametersTest, TheStationTakesExactlyTheTablesRangeAndOtherwiseItsDefault) {
  const ConfigParameter& row = ConfigParameterRows()[GetParam()];
  const std::int32_t maximum = Expected(row.Maximum);
  const std::int32_t default_value = Expected(row.Default);
  const std::string key = row.WrittenKey;
  for (const std::int32_t value : {std::int32_t{row.Minimum}, maximum}) {
    EXPECT_EQ(Load(row, key + " " + std::to_string(value)), value) << key;
    EXPECT_EQ(console(), "") << key << " " << value;
  }
  // One step outside either end must bring the default and a message, where the ends themselves
  // were taken in silence.
  for (const std::int32_t value : {row.Minimum - 1, maximum + 1}) {
    EXPECT_EQ(Load(row, key + " " + std::to_string(value)), default_value) << key;
    const std::string said = testing::ConsoleText(console());
    const std::string invalid =
        "Недействительное число " + std::to_string(value) + " в параметре \"" + row.Key + "\"";
    EXPECT_EQ(said.find(invalid), 0u) << said;
    // The description follows the quoted key after a single blank, hence the 1.
    EXPECT_EQ(said.find(text::Cp866ToUtf8(row.Description)), invalid.size() + 1) << said;
    EXPECT_EQ(said.find(text::Cp866ToUtf8(row.TooLarge)) != std::string::npos, value > maximum)
        << said;
    // The newline closes the number, so a default of 18 cannot match the beginning of 180.
    EXPECT_NE(said.find("равным " + std::to_string(default_value) + "\n"), std::string::npos)
        << said;
  }
}

// Rows of another kind are left out, since the range checks need a number; the indices stay those
// of the full table.
std::vector<std::size_t> NumberRows() {
  std::vector<std::size_t> rows;
  for (std::size_t k = 0; k < ConfigParameterRows().size(); ++k) {
    if (ConfigParameterRows()[k].Kind == ParameterKind::Number) rows.push_back(k);
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Numbers, ConfigParametersTest, ::testing::ValuesIn(NumberRows()),
                         [](const auto& info) {
                           std::string name = ConfigParameterRows()[info.param].WrittenKey;
                           // GoogleTest does not accept a hyphen in a test name, so Show-Yes
                           // becomes ShowYes.
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace kv::program
