// SPDX-License-Identifier: Apache-2.0
// The layers of the source tree, as the layout tables of README.md and
// CONTRIBUTING.md give them: a folder includes only folders of the rows
// above its own, and every folder with C++ sources has a row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/station_files.h"

namespace kv::testing {
namespace {

namespace fs = std::filesystem;

using LayerTable = std::map<std::string, int>;  // folder -> row number

// The rows `| N | `dir/` `dir/sub/` | ... |` of the layout table.
LayerTable ReadLayerTable(const std::string& readme) {
  LayerTable table;
  const std::regex row(R"(^\| *(\d+) *\| *((?:`[a-z_/]+/` *)+)\|)");
  const std::regex folder("`([a-z_/]+)/`");
  std::istringstream lines(readme);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, row)) continue;
    const int layer = std::stoi(match[1]);
    const std::string folders = match[2];
    for (std::sregex_iterator it(folders.begin(), folders.end(), folder), end; it != end; ++it) {
      table[(*it)[1]] = layer;
    }
  }
  return table;
}

// The comparison is case-sensitive and on the last extension alone, so CMake files, scripts and
// text do not make a folder one of sources.
bool IsSource(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".h" || extension == ".cpp" || extension == ".cc";
}

// A build folder (CMake's cache in it) holds generated sources of no layer.
bool IsBuildFolder(const fs::path& folder) {
  return fs::exists(folder / "CMakeCache.txt");
}

// The row a path ("tools/library/manifest.h") belongs to: its longest
// folder in the table, or the table's end.
LayerTable::const_iterator RowOf(const LayerTable& table, const std::string& path) {
  LayerTable::const_iterator best = table.end();
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (path.starts_with(it->first + "/") &&
        (best == table.end() || it->first.size() > best->first.size())) {
      best = it;
    }
  }
  return best;
}

// What breaks the table: an include of a folder of the same row or a row
// below, an include of a folder that has no row, a folder of sources
// without a row. Each as "FILE:LINE: what" or "FOLDER/: what".
std::vector<std::string> LayerFaults(const fs::path& root, const LayerTable& table) {
  std::vector<std::string> faults;
  const std::regex include(R"re(^\s*#\s*include\s*"([a-z_]+/[^"]*)")re");
  std::set<std::string> unplaced;
  for (const fs::directory_entry& top : fs::directory_iterator(root)) {
    const std::string top_name = top.path().filename().string();
    if (!top.is_directory() || top_name.starts_with('.') || IsBuildFolder(top.path())) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top.path())) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      const std::string name = fs::relative(entry.path(), root).string();
      const auto own = RowOf(table, name);
      if (own == table.end()) {
        unplaced.insert(top_name);
        continue;
      }
      std::ifstream file(entry.path());
      int number = 0;
      for (std::string line; std::getline(file, line);) {
        ++number;
        std::smatch match;
        if (!std::regex_search(line, match, include)) continue;
        const std::string included_path = match[1];
        const auto included = RowOf(table, included_path);
        if (included == own) continue;
        const std::string place = name + ":" + std::to_string(number) + ": ";
        if (included == table.end()) {
          faults.push_back(place + "includes " + included_path.substr(0, included_path.find('/')) +
                           "/, which has no layer");
        } else if (included->second >= own->second) {
          faults.push_back(place + "includes " + included->first + "/, which is not below " +
                           own->first + "/");
        }
      }
    }
  }
  for (const std::string& folder : unplaced)
    faults.push_back(folder + "/: sources without a layer");
  return faults;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(IncludeLayersTest, TheTreeKeepsTheLayersOfTheReadme) {
  const LayerTable table = ReadLayerTable(files::ReadBytes(fs::path(KV_SOURCE_DIR) / "README.md"));
  // A table that could not be read ends the test here with a clear message, before at() below
  // throws for a missing folder.
  ASSERT_GE(table.size(), 10u) << "the README's layout table was not found";
  EXPECT_EQ(ReadLayerTable(files::ReadBytes(fs::path(KV_SOURCE_DIR) / "CONTRIBUTING.md")), table)
      << "CONTRIBUTING.md and README.md give different layers";
  EXPECT_LT(table.at("common"), table.at("machine"));
  EXPECT_LT(table.at("platform"), table.at("app"));
  EXPECT_LT(table.at("app"), table.at("host"));
  const std::vector<std::string> faults = LayerFaults(KV_SOURCE_DIR, table);
  EXPECT_TRUE(faults.empty()) << Lines(faults);
}

TEST(IncludeLayersTest, IncludesUpOrSidewaysAndFoldersWithoutALayerAreNamed) {
  const fs::path root = MakeTempFolder();
  const auto write = [&](const std::string& name, const std::string& text) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name) << text;
  };
  write("low/a.h", "#pragma once\n#include \"low/b.h\"\n#include <vector>\n");
  write("mid/m.cpp", "#include \"low/a.h\"\n  #  include \"high/h.h\"\n");
  write("side/s.h", "#include \"mid/m.h\"\n");
  write("high/deep/h.cc", "#include \"mid/m.h\"\n#include \"other/o.h\"\n");
  write("other/o.h", "// no layer\n");
  write("high/top/t.h", "#include \"high/deep/h.h\"\n");
  write("high/deep/d.h", "#include \"high/top/t.h\"\n#include \"high/deep/e.h\"\n");
  write("notes/readme.txt", "#include \"high/h.h\"\n");
  write("build-x/CMakeCache.txt", "");
  write("build-x/generated.cpp", "#include \"high/h.h\"\n");
  const LayerTable table = ReadLayerTable(
      "| layer | folder | what |\n|---|---|---|\n| 1 | `low/` | a |\n"
      "| 2 | `mid/` `side/` | b |\n| 3 | `high/` | c |\n| 4 | `high/top/` | d |\n");
  EXPECT_EQ(table, (LayerTable{{"low", 1}, {"mid", 2}, {"side", 2}, {"high", 3}, {"high/top", 4}}));

  const std::vector<std::string> faults = LayerFaults(root, table);
  const std::set<std::string> found(faults.begin(), faults.end());
  EXPECT_EQ(found, (std::set<std::string>{
                       "mid/m.cpp:2: includes high/, which is not below mid/",
                       "side/s.h:1: includes mid/, which is not below side/",
                       "high/deep/h.cc:2: includes other/, which has no layer",
                       "other/: sources without a layer",
                       "high/deep/d.h:1: includes high/top/, which is not below high/",
                   }))
      << Lines(faults);
  fs::remove_all(root);
}

}  // namespace
}  // namespace kv::testing
