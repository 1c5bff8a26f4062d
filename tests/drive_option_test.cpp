// SPDX-License-Identifier: Apache-2.0
#include "common/drive_option.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/machine_fixture.h"

namespace kv::common {
namespace {

// Checks how a LETTER:DIR value is split into a drive letter and a folder, and which message each
// unusable value gets. The fixture gives each test its own temporary folder with one plain file in
// it, so there is a path that exists but is no folder.
class DriveOptionTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(folder_ + "/file") << "x"; }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  const std::string folder_ = kv::testing::MakeTempFolder();
};

TEST_F(DriveOptionTest, ALetterOfAnyCaseAndAnExistingFolder) {
  // Either case must come out as the capital letter, while the folder is kept as given.
  for (const char letter : {'c', 'C'}) {
    const ParsedDrive parsed = ParseDriveOption(std::string{letter, ':'} + folder_);
    EXPECT_EQ(parsed.error, "") << letter;
    EXPECT_EQ(parsed.drive.letter, 'C');
    EXPECT_EQ(parsed.drive.folder, folder_);
  }
}

// Both programs say it in the same words, naming what was given.
TEST_F(DriveOptionTest, WhatIsNoDriveIsSaid) {
  const std::string kNoDrive = " is not LETTER:DIR, for instance --drive=C:/srv/test";
  // One name of 300 characters is over the usual limit of 255, so the file system itself reports
  // an error, which is not the same as a folder that is missing.
  const std::string long_name = "/" + std::string(300, 'a');
  const struct {
    std::string value, error;
  } cases[] = {
      {"", "--drive: ''" + kNoDrive},
      {"C:", "--drive: 'C:'" + kNoDrive},
      {"1:/tmp", "--drive: '1:/tmp'" + kNoDrive},
      {"\xD0\x96:/tmp", "--drive: '\xD0\x96:/tmp'" + kNoDrive},
      {"CD/tmp", "--drive: 'CD/tmp'" + kNoDrive},
      {"C:" + folder_ + "/none", "--drive: '" + folder_ + "/none' is not a folder"},
      {"C:" + folder_ + "/file", "--drive: '" + folder_ + "/file' is not a folder"},
      {"C:" + long_name, "--drive: '" + long_name + "' cannot be used: File name too long"},
  };
  // The Cyrillic capital in the table is two bytes in UTF-8, so its colon is not the second byte
  // of the value.
  for (const auto& c : cases) EXPECT_EQ(ParseDriveOption(c.value).error, c.error) << c.value;
}

}  // namespace
}  // namespace kv::common
