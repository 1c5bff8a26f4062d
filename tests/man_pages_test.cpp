// SPDX-License-Identifier: Apache-2.0
// The manual pages keep up with the programs: every host option that
// `kvalitor --help` lists, and every command and option that kvaltool's
// --help lists, stands in the page, English and Russian, so a new one
// cannot ship undocumented; each page points to the operators' guide.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv {
namespace {

using kv::testing::RunProgram;

// The help texts in English, whatever the test's own locale, so that
// CLI11's headings are found.
const std::vector<std::pair<std::string, std::string>> kEnglish = {
    {"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}};

constexpr const char* kGuide = "/usr/share/doc/kvalitor/guide.ru.md";

std::string ManPage(const std::string& name) {
  return kv::testing::files::ReadBytes(std::filesystem::path(KV_SOURCE_DIR) / "man" / name);
}

// An option as troff source writes it: each hyphen as \-.
std::string Troff(const std::string& text) {
  // The page is searched as source, so --help has to be looked up as \-\-help.
  std::string out;
  for (const char c : text) {
    if (c == '-') out += '\\';
    out += c;
  }
  return out;
}

std::set<std::string> LongOptions(const std::string& help) {
  // The leading group wants the start of the text, white space, a comma, a bar or an opening
  // bracket before the two hyphens, so hyphens inside a word do not start an option. From
  // "-o,--output" the second group gives --output. The set removes repeats.
  static const std::regex kOption(R"((^|[\s,|\[])(--[a-z][a-z-]*))");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(help.begin(), help.end(), kOption);
       it != std::sregex_iterator(); ++it) {
    options.insert((*it)[2]);
  }
  return options;
}

// The names listed under "Subcommands:" in a CLI11 help text.
std::vector<std::string> Subcommands(const std::string& help) {
  std::vector<std::string> names;
  const std::size_t at = help.find("Subcommands:\n");
  // A command without subcommands has no such heading; the empty result is what marks it as a leaf
  // below.
  if (at == std::string::npos) return names;
  static const std::regex kLine(R"(^  ([a-z]+) )", std::regex::multiline);
  // Kept in a variable because the regex iterators point into the string and would outlive a
  // temporary.
  const std::string list = help.substr(at);
  for (auto it = std::sregex_iterator(list.begin(), list.end(), kLine);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

TEST(ManPagesTest, KvalitorPageNamesEveryHostOption) {
  const auto help = RunProgram({KV_KVALITOR_BINARY, "--help"}, {}, kEnglish);
  ASSERT_EQ(help.exit_code, 0) << help.output;
  const std::set<std::string> options = LongOptions(help.output);
  ASSERT_GE(options.size(), 12u) << help.output;
  for (const char* name : {"kvalitor.1", "ru/kvalitor.1"}) {
    const std::string page = ManPage(name);
    for (const std::string& option : options) {
      EXPECT_NE(page.find(Troff(option)), std::string::npos) << option << " is not in " << name;
    }
    EXPECT_NE(page.find(kGuide), std::string::npos) << name << " does not point to the guide";
  }
}

TEST(ManPagesTest, KvaltoolPageNamesEveryCommandAndItsOptions) {
  const std::string pages[] = {ManPage("kvaltool.1"), ManPage("ru/kvaltool.1")};
  const char* names[] = {"kvaltool.1", "ru/kvaltool.1"};
  for (std::size_t p = 0; p < 2; ++p) {
    EXPECT_NE(pages[p].find(kGuide), std::string::npos)
        << names[p] << " does not point to the guide";
  }
  std::vector<std::vector<std::string>> commands;
  const auto top = RunProgram({KV_KVALTOOL_BINARY, "--help"}, {}, kEnglish);
  ASSERT_EQ(top.exit_code, 0) << top.output;
  for (const std::string& name : Subcommands(top.output)) commands.push_back({name});
  ASSERT_GE(commands.size(), 8u) << top.output;
  for (std::size_t k = 0; k < commands.size(); ++k) {
    std::vector<std::string> argv = {KV_KVALTOOL_BINARY};
    argv.insert(argv.end(), commands[k].begin(), commands[k].end());
    argv.push_back("--help");
    const auto help = RunProgram(argv, {}, kEnglish);
    std::string path;
    for (const std::string& word : commands[k]) path += (path.empty() ? "" : " ") + word;
    ASSERT_EQ(help.exit_code, 0) << path << ": " << help.output;
    const std::vector<std::string> subcommands = Subcommands(help.output);
    for (const std::string& sub : subcommands) {
      std::vector<std::string> longer = commands[k];
      longer.push_back(sub);
      commands.push_back(longer);
    }
    for (std::size_t p = 0; p < 2; ++p) {
      if (subcommands.empty()) {
        EXPECT_NE(pages[p].find(".B kvaltool " + path + "\n"), std::string::npos)
            << "kvaltool " << path << " is not in the synopsis of " << names[p];
      }
      for (const std::string& option : LongOptions(help.output)) {
        EXPECT_NE(pages[p].find(Troff(option)), std::string::npos)
            << "kvaltool " << path << " " << option << " is not in " << names[p];
      }
    }
  }
}

}  // namespace
}  // namespace kv
