// SPDX-License-Identifier: Apache-2.0
// kvaltool loads the libraries of databases, spreadsheets and JPEG pictures
// from its modules only for the commands that use them, finds the modules
// where the build and the package put them, and ends with a message when
// one is missing or broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// What the modules bring, as the dynamic loader names each file it loads.
const std::vector<std::string> kOnDemand = {
    "libpq.so",        "libsqlite3.so",    "libxlsxwriter.so", "libssl.so",  "libcrypto.so",
    "libminizip.so",   "libexpat.so",      "libfreexl.so",     "libjpeg.so", "kvaltool-stores.",
    "kvaltool-workbo", "kvaltool-spreads", "kvaltool-jpeg."};

const std::filesystem::path kBuiltTools = std::filesystem::path(KV_KVALTOOL_BINARY).parent_path();

class KvaltoolModulesTest : public ::testing::Test {
 protected:
  KvaltoolModulesTest() : folder_(kv::testing::MakeTempFolder()) {
    WriteBytes(
        folder_ / "kvaler.res",
        kv::testing::ResultsFileBytes(
            {kv::testing::Table(1, "Иванов Иван", 2, 30, "2024-03-01", {{0, -1, 10}, {1, 2, 20}}),
             kv::testing::Table(2, "Петров Пётр", 2, 40, "2024-03-01",
                                {{1, -1, 15}, {0, -2, 0}})}));
    WriteBytes(folder_ / "journal.xlsx",
               ReadBytes(std::filesystem::path(KV_TESTS_DIR) / "class_lists" / "journal.xlsx"));
    // A manifest of one task whose picture is a JPEG.
    EXPECT_EQ(RunProgram({"convert", "-size", "40x20", "xc:#FFFF55", "map.jpg"}, folder_).exit_code,
              0);
    WriteBytes(
        folder_ / "tasks.toml",
        "format = 2\n[[task]]\nmode = 1\ncorrect = 0\nimages = [{ file = \"map.jpg\", x = 0, "
        "y = 0, colours = \"nearest\" }]\nregions = [{ x = 10, y = 10, width = 50, height = 20 "
        "}]\n");
  }
  ~KvaltoolModulesTest() override { std::filesystem::remove_all(folder_); }

  // kvaltool (the build's unless given) with the arguments in the folder,
  // the files it loaded in `loaded`.
  kv::testing::ProcessResult Run(const std::vector<std::string>& arguments, std::string& loaded,
                                 const std::string& kvaltool = KV_KVALTOOL_BINARY) {
    const std::filesystem::path log = folder_ / "ld";
    std::filesystem::remove_all(log);
    std::filesystem::create_directory(log);
    std::vector<std::string> argv = {kvaltool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto run = RunProgram(argv, folder_,
                          {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", (log / "run").string()}});
    loaded.clear();
    for (const auto& entry : std::filesystem::directory_iterator(log)) {
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        if (const std::size_t at = line.find("file="); at != std::string::npos)
          loaded += line.substr(at) + "\n";
      }
    }
    return run;
  }

  std::filesystem::path folder_;
};

TEST_F(KvaltoolModulesTest, EachCommandLoadsOnlyWhatItUses) {
  const std::string library = std::string(KV_BUILD_DIR) + "/examples/kval_lib.tsk";
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> loads;  // of kOnDemand; the rest it must not load
  } cases[] = {
      {{"check", library}, {}},
      {{"info", library}, {}},
      {{"results", "kvaler.res"}, {}},
      {{"analyse", "kvaler.res", "--csv", "csv"}, {}},
      {{"collect", "kvaler.res", "--db", "r.db"},
       {"kvaltool-stores.", "libsqlite3.so", "libpq.so", "libssl.so", "libcrypto.so"}},
      {{"analyse", "--db", "r.db"},
       {"kvaltool-stores.", "libsqlite3.so", "libpq.so", "libssl.so", "libcrypto.so"}},
      {{"analyse", "kvaler.res", "--xlsx", "a.xlsx"},
       {"kvaltool-workbo", "libxlsxwriter.so", "libminizip.so", "libcrypto.so"}},
      {{"persons", "import", "journal.xlsx", "-o", "s.nam"},
       {"kvaltool-spreads", "libminizip.so", "libexpat.so", "libfreexl.so"}},
      {{"build", "tasks.toml", "-o", "lib.tsk"}, {"kvaltool-jpeg.", "libjpeg.so"}},
  };
  // The C++ runtime kvaltool starts with (none of its own when it holds
  // one) is the one its modules use: a module loading another would bring
  // a second runtime under the strings and vectors they pass.
  const auto runtimes = [](const std::string& loaded) {
    std::string found;
    for (const char* name : {"libstdc++.so", "libgcc_s.so"}) {
      if (loaded.find(name) != std::string::npos) found += std::string(name) + " ";
    }
    return found;
  };
  std::string runtimes_at_start;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
    std::string loaded;
    const auto run = Run(c.arguments, loaded);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_NE(loaded.find("file="), std::string::npos) << "the dynamic loader said nothing";
    if (&c == &cases[0]) runtimes_at_start = runtimes(loaded);
    EXPECT_EQ(runtimes(loaded), runtimes_at_start) << loaded;
    for (const std::string& name : kOnDemand) {
      const bool expected = std::find(c.loads.begin(), c.loads.end(), name) != c.loads.end();
      EXPECT_EQ(loaded.find("file=" + name) != std::string::npos ||
                    loaded.find("/" + name) != std::string::npos,
                expected)
          << name << " in\n"
          << loaded;
    }
  }
}

// A kvaltool copied alone, as a broken installation leaves it; then with
// a module that is no shared object, one cut short, one that is another
// module, and the module where the package installs it.
TEST_F(KvaltoolModulesTest, AMissingOrBrokenModuleIsAMessageAndExitStatusOne) {
  const std::filesystem::path bin = folder_ / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(KV_KVALTOOL_BINARY, bin / "kvaltool");
  const std::string kvaltool = (bin / "kvaltool").string();
  std::string loaded;

  const struct {
    std::vector<std::string> arguments;
    std::string says;
    std::string not_made;
  } missing[] = {
      {{"collect", "kvaler.res", "--db", "r.db"},
       "kvaltool collect: kvaltool-stores.so cannot be loaded:",
       "r.db"},
      {{"analyse", "--db", "r.db"}, "kvaltool-stores.so cannot be loaded:", "r.db"},
      {{"analyse", "kvaler.res", "--xlsx", "a.xlsx"},
       "a.xlsx: kvaltool-workbook.so cannot be loaded:",
       "a.xlsx"},
      {{"persons", "import", "journal.xlsx", "-o", "s.nam"},
       "journal.xlsx: kvaltool-spreadsheets.so cannot be loaded:",
       "s.nam"},
      {{"build", "tasks.toml", "-o", "lib.tsk"},
       "map.jpg: kvaltool-jpeg.so cannot be loaded:",
       "lib.tsk"},
  };
  for (const auto& c : missing) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
    const auto run = Run(c.arguments, loaded, kvaltool);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_NE(run.output.find((bin / "kvaltool-").string()), std::string::npos)
        << "each place tried:\n"
        << run.output;
    EXPECT_FALSE(std::filesystem::exists(folder_ / c.not_made));
  }
  // The commands that need no module run as ever.
  EXPECT_EQ(Run({"results", "kvaler.res"}, loaded, kvaltool).exit_code, 0);

  const std::string stores = ReadBytes(kBuiltTools / "kvaltool-stores.so");
  const struct {
    std::string contents;
    std::string says;
  } broken[] = {
      {std::string(4096, 'x'), "invalid ELF header"},
      {stores.substr(0, stores.size() / 2), "kvaltool-stores.so: cut short"},
      {stores.substr(0, stores.size() - 64), "kvaltool-stores.so: cut short"},
      {ReadBytes(kBuiltTools / "kvaltool-workbook.so"), "no entry point kv_results_stores_module"},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.says);
    WriteBytes(bin / "kvaltool-stores.so", c.contents);
    const auto run = Run({"collect", "kvaler.res", "--db", "r.db"}, loaded, kvaltool);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("kvaltool collect: kvaltool-stores.so cannot be loaded:"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "r.db"));
  }

  std::filesystem::remove(bin / "kvaltool-stores.so");
  std::filesystem::create_directories(folder_ / "lib" / "kvalitor");
  std::filesystem::copy_file(kBuiltTools / "kvaltool-stores.so",
                             folder_ / "lib" / "kvalitor" / "kvaltool-stores.so");
  const auto installed = Run({"collect", "kvaler.res", "--db", "r.db"}, loaded, kvaltool);
  EXPECT_EQ(installed.exit_code, 0) << installed.output;
  EXPECT_NE(loaded.find("lib/kvalitor/kvaltool-stores.so"), std::string::npos) << loaded;
}

}  // namespace
}  // namespace kv::tools
