// SPDX-License-Identifier: Apache-2.0
#include "results/stores/results_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "results/digest.h"
#include "results/results_files.h"
#include "tests/support/config_writer.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

using kv::testing::Cell;
using kv::testing::ResultsFileBytes;
using kv::testing::RunProgram;
using kv::testing::Table;
using kv::testing::files::ReadBytes;
using kv::testing::files::WriteBytes;

// Runs the collect and analyse commands of the built tool as separate processes against SQLite
// files, then checks what they stored through plain SQL and through results::ReadDatabase. Tests
// make results files either from generated tables or by driving the station program, collect them
// into one database per test, and compare row counts, ids, offsets and printed messages. The
// checks rest on ids being given in order of arrival, so the order of collects within a test
// matters. Refused or failed runs are judged by comparing the database bytes or the folder listing
// from before and after.
std::vector<CandidateTable> Day(int first, int count) {
  std::vector<CandidateTable> tables;
  for (int k = first; k < first + count; ++k) {
    // The answer triples hold task, outcome and seconds. For k = 1 they are {1, -1, 10}, {6, 1,
    // 20} and {9, -2, 0}, which the database shows as task 1 correct, task 6 wrong in region 1 and
    // task 9 timed out. The day is 1 + k % 9, so it stays a single digit after the fixed 0. The
    // personal number k + 1 differs for each k, so no two tables of one call are alike.
    tables.push_back(Table(k + 1, "Ученик " + std::to_string(k), 3, 40 + k,
                           "2024-03-0" + std::to_string(1 + k % 9),
                           {{k % 5, -1, 10}, {5 + k % 3, 1, 20}, {9, -2, 0}}));
  }
  return tables;
}

// One column of every row of a query, as text.
std::vector<std::string> Query(const std::filesystem::path& db, const std::string& sql) {
  // The read-only open makes no database where none exists, so a query cannot create the file that
  // a test expects to be absent. An open or a statement that fails leaves the result empty, or
  // with the rows read until then, and reports nothing itself; a comparison with expected rows is
  // what shows the failure.
  sqlite3* handle = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        handle, sql.c_str(),
        [](void* out, int columns, char** values, char**) {
          // Columns of a row are joined with a bar, so a query of two columns gives strings such
          // as 1|0. SQLite passes a null pointer for an SQL NULL, and it has to be replaced before
          // a std::string is built from it.
          std::string row;
          for (int c = 0; c < columns; ++c)
            row += (c ? "|" : "") + std::string(values[c] ? values[c] : "NULL");
          static_cast<std::vector<std::string>*>(out)->push_back(row);
          return 0;
        },
        &rows, nullptr);
  }
  // SQLite can hand back a handle even when the open failed, so the close stands outside the
  // branch. Closing a null handle does nothing.
  sqlite3_close_v2(handle);
  return rows;
}

// Gives each test a temporary folder of its own, in which the commands run and the database is
// made. The database does not exist until a collect or the test itself creates it, and several
// tests depend on starting without one.
class ResultsDatabaseTest : public ::testing::Test {
 protected:
  // The subfolder's name matters: collect records the name of the folder a results file lies in as
  // its station, so files put here are stored under station1, and files put directly in the
  // temporary folder under that folder's own name.
  ResultsDatabaseTest() : folder_(kv::testing::MakeTempFolder()) {
    std::filesystem::create_directories(folder_ / "station1");
  }
  ~ResultsDatabaseTest() override { std::filesystem::remove_all(folder_); }

  // File names are given relative to the test's folder, where the program runs, while the database
  // is named by its full path. The sources table is still expected to hold full paths, so the tool
  // has to complete the names itself.
  kv::testing::ProcessResult Collect(const std::vector<std::string>& files) {
    std::vector<std::string> argv = {KV_KVALTOOL_BINARY, "collect"};
    argv.insert(argv.end(), files.begin(), files.end());
    argv.insert(argv.end(), {"--db", db_.string()});
    return RunProgram(argv, folder_);
  }
  // Unlike Collect, this adds no database, so the same helper serves for analysing files by name
  // and for analysing a database passed with --db.
  kv::testing::ProcessResult Analyse(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {KV_KVALTOOL_BINARY, "analyse"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, folder_);
  }

  std::filesystem::path folder_;
  // Declared after folder_ because its initializer reads folder_, and members are initialized in
  // the order of their declaration. Swapping the two would build the path from a folder not yet
  // constructed.
  std::filesystem::path db_ = folder_ / "results.db";
};

// Follows the ids through three collects. The first gives tables 0, 1 and 2 the ids 1, 2 and 3;
// the second finds all of them; the third reads a file in the order 4, 1, 2, 3, 0 and adds only
// table 4 as id 4 and table 3 as id 5.
TEST_F(ResultsDatabaseTest, EachTableIsStoredOnceWithEverySourceItCameFrom) {
  const std::filesystem::path file = folder_ / "station1" / "kvaler.res";
  WriteBytes(file, ResultsFileBytes(Day(0, 3)));
  auto run = Collect({"station1/kvaler.res"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("3 sittings added, 0 there already"), std::string::npos) << run.output;

  // Again, and a later copy of the grown file elsewhere: only the new
  // tables are added, whatever their position.
  run = Collect({"station1/kvaler.res"});
  EXPECT_NE(run.output.find("0 sittings added, 3 there already"), std::string::npos) << run.output;
  std::vector<CandidateTable> grown = Day(0, 5);
  // With the ends swapped, a table already stored stands at another offset and a new one stands
  // first, so a collect that recognized tables by their position would count wrongly here.
  std::swap(grown[0], grown[4]);
  WriteBytes(folder_ / "copy.res", ResultsFileBytes(grown));
  run = Collect({"copy.res"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("2 sittings added, 3 there already"), std::string::npos) << run.output;

  EXPECT_EQ(Query(db_, "SELECT count(*) FROM sittings"), std::vector<std::string>{"5"});
  EXPECT_EQ(Query(db_, "SELECT count(*) FROM answers"), std::vector<std::string>{"15"});
  // The journal mode is kept in the database file itself, so this separate connection sees the
  // mode that collect set.
  EXPECT_EQ(Query(db_, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(
      Query(
          db_,
          "SELECT s.name, s.sat_on, a.task, a.answer, a.region, a.seconds FROM sittings s "
          "JOIN answers a ON a.sitting_id = s.id WHERE s.personal_number = 2 ORDER BY a.position"),
      (std::vector<std::string>{"Ученик 1|2024-03-02|1|correct|NULL|10",
                                "Ученик 1|2024-03-02|6|wrong|1|20",
                                "Ученик 1|2024-03-02|9|time out|NULL|NULL"}));
  // Sitting 1 came from the first file at byte 0 and from the copy as its last table.
  const std::size_t last = ResultsFileBytes(std::vector(grown.begin(), grown.end() - 1)).size() - 1;
  // The offset expected for the copy is the length of the four tables before the last one, less
  // the single end mark that ResultsFileBytes puts after them. Descending order puts the station's
  // path first, since the two paths first differ at the s of station1 and the c of copy.res.
  EXPECT_EQ(
      Query(
          db_,
          "SELECT file, byte_offset, station FROM sources WHERE sitting_id = 1 ORDER BY file DESC"),
      (std::vector<std::string>{(folder_ / "station1/kvaler.res").string() + "|0|station1",
                                (folder_ / "copy.res").string() + "|" + std::to_string(last) + "|" +
                                    folder_.filename().string()}));

  // Read back, the database gives the tables as the files do.
  const auto read = results::ReadDatabase(db_.string());
  ASSERT_TRUE(read) << read.diagnostics().front().what;
  const std::vector<CandidateTable>& stored = read->sittings;
  const std::vector<CandidateTable> day = Day(0, 5);
  // The order is that of the ids: table 4 was met before table 3 in the swapped file. Comparing to
  // a bool first keeps a failure from printing the whole binary contents.
  const bool same =
      ResultsFileBytes(stored) == ResultsFileBytes({day[0], day[1], day[2], day[4], day[3]});
  EXPECT_TRUE(same);

  // Answers changed by hand so that they no longer stand in the order
  // they were stored are still read in the order of the test.
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &handle), SQLITE_OK);
  // Sitting 1 holds the tasks 0, 5 and 9, and its rows are put back as 9, 5, 0. A reader that took
  // rows as they happen to lie, without sorting on position, could now return them reversed. The
  // temporary table belongs to this connection and goes when it closes.
  ASSERT_EQ(sqlite3_exec(handle,
                         "CREATE TEMP TABLE first AS SELECT * FROM answers WHERE sitting_id = 1 "
                         "ORDER BY position DESC; DELETE FROM answers WHERE sitting_id = 1; "
                         "INSERT INTO answers SELECT * FROM first",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  const auto again = results::ReadDatabase(db_.string());
  ASSERT_TRUE(again) << again.diagnostics().front().what;
  EXPECT_TRUE(ResultsFileBytes(again->sittings) == ResultsFileBytes(stored));
}

TEST_F(ResultsDatabaseTest, DamagedTablesAreReportedAndTheRestStored) {
  std::string bytes = ResultsFileBytes(Day(0, 3));
  // One table's bytes without the end mark are as long as the offset at which the second table
  // begins, and the error message is expected to name that same offset.
  const std::size_t second = ResultsFileBytes(Day(0, 1)).size() - 1;
  bytes[second + 80 + 45] = '9';  // the second table's mark
  WriteBytes(folder_ / "kvaler.res", bytes);
  const auto run = Collect({"kvaler.res"});
  // Damage inside a results file is treated differently from a file that is no results file: the
  // exit code is 1 in both cases, but here the sound tables around the damaged one, numbers 1 and
  // 3, are still stored.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("kvaler.res: the results table at byte " + std::to_string(second)),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("2 sittings added"), std::string::npos) << run.output;
  EXPECT_EQ(Query(db_, "SELECT personal_number FROM sittings ORDER BY id"),
            (std::vector<std::string>{"1", "3"}));
}

// Whatever makes a collect fail leaves the database as it was, or makes
// none.
TEST_F(ResultsDatabaseTest, AFailedCollectChangesNothing) {
  WriteBytes(folder_ / "kvaler.res", ResultsFileBytes(Day(0, 2)));
  WriteBytes(folder_ / "notes.txt", "not a results file\r\n");

  // The sound file comes first on the command line, so the bad one is met after tables have been
  // read. Nothing of the first file may be stored by then, and not even an empty database may be
  // left, which the check after both runs confirms.
  auto run = Collect({"kvaler.res", "notes.txt"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("notes.txt: not a results file of the station"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("nothing is collected"), std::string::npos) << run.output;
  run = Collect({"kvaler.res", "missing.res"});
  EXPECT_NE(run.output.find("missing.res: cannot be opened"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(db_));

  struct Case {
    const char* name;
    const char* sql;  // the database made beforehand
    const char* says;
  } cases[] = {
      {"other schema", "CREATE TABLE pupils (name TEXT)", "a database of another kind"},
      {"newer version",
       "CREATE TABLE kvalitor_schema (version INTEGER); INSERT INTO kvalitor_schema VALUES (4)",
       "results schema version 4, of a newer kvaltool; this kvaltool knows version 3"},
      {"no version", "CREATE TABLE kvalitor_schema (version INTEGER)",
       "its results schema has no version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh file, because its CREATE TABLE would otherwise run on the database
    // of the case before. The connection is closed before the bytes are taken, so the snapshot is
    // complete and no lock is left to hold up collect.
    std::filesystem::remove(db_);
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    const std::string before = ReadBytes(db_);
    run = Collect({"kvaler.res"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    // Comparing bytes rather than tables also catches changes that SQL would hardly show, such as
    // a switch to write-ahead logging, which alters the header of the file.
    EXPECT_TRUE(ReadBytes(db_) == before);
  }

  std::filesystem::remove(db_);
  // SQLite opens a file without reading it and notices foreign contents only at the first access,
  // so this error arises later than a failed open would. The file must come through unchanged all
  // the same.
  WriteBytes(db_, "these bytes are no database at all, nor a results table\n");
  run = Collect({"kvaler.res"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("results.db: file is not a database"), std::string::npos) << run.output;
  EXPECT_EQ(ReadBytes(db_), "these bytes are no database at all, nor a results table\n");
}

// Candidate 7 sits twice on one day and times out both times, at the
// station itself: two byte-identical tables in one file are two sittings,
// while the file collected again, or a grown copy of it, adds none twice.
TEST_F(ResultsDatabaseTest, IdenticalTablesOfOneFileAreSittingsOfTheirOwn) {
  const std::filesystem::path station = folder_ / "station1";
  kv::testing::WriteOneRegionLibrary(station / "lib.tsk", 1);
  kv::testing::WriteConfigFile(
      station / "kvalconf",
      {"LibName\tlib.tsk", "ManyTask\t1", "Mark3\t1", "Mark4\t1", "Mark5\t1", "TotalTime\t5",
       "TaskTime\t5", "ShowTime\t1", "Persons\t", "Output\tkvaler.res", "Show-Yes\t1"});
  const std::vector<std::string> timed_out = {"text 7",    "key Enter", "text Лев",
                                              "key Enter", "key Esc",   "wait 20"};
  // The same candidate's keys are played twice in one run, with one Enter between them to reach
  // the next candidate and an Esc at the end.
  std::vector<std::string> keys = timed_out;
  keys.push_back("key Enter");  // the next candidate
  keys.insert(keys.end(), timed_out.begin(), timed_out.end());
  keys.push_back("key Esc");
  auto station_run = kv::testing::RunStation(station, keys);
  ASSERT_FALSE(station_run.timed_out);
  ASSERT_EQ(station_run.exit_code, 0) << station_run.output;
  const std::string twice = ReadBytes(station / "kvaler.res");
  // The file is two tables and one end mark, so taking off one byte and halving gives the length
  // of a table. The comparison after it is a precondition of the whole test: if the two tables
  // differed, the counts below would prove nothing about identical ones.
  const std::size_t half = (twice.size() - 1) / 2;
  ASSERT_GT(half, 0u);
  ASSERT_EQ(twice.substr(0, half), twice.substr(half, half));

  auto run = Collect({"station1/kvaler.res"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("2 sittings added, 0 there already"), std::string::npos) << run.output;
  // Naming the file twice gives four tables to look up, and all four are found. Identical tables
  // are numbered from 0 within each file read, so the second reading meets ordinals 0 and 1 again
  // and not 2 and 3.
  run = Collect({"station1/kvaler.res", "station1/kvaler.res"});
  EXPECT_NE(run.output.find("0 sittings added, 4 there already"), std::string::npos) << run.output;
  EXPECT_EQ(Query(db_, "SELECT id, ordinal FROM sittings ORDER BY id"),
            (std::vector<std::string>{"1|0", "2|1"}));
  // Both sittings share one digest, and the two joined rows show that each has its single answer.
  // A digest alone therefore does not identify a sitting; digest and ordinal together do.
  EXPECT_EQ(
      Query(
          db_,
          "SELECT count(DISTINCT digest), count(*) FROM answers JOIN sittings ON id = sitting_id"),
      std::vector<std::string>{"1|2"});

  // The copy, then a third sitting at the station: the grown file adds
  // only the third.
  std::filesystem::copy_file(station / "kvaler.res", folder_ / "copy.res");
  // Only one candidate sits this time. The station appends to its results file, which then holds
  // three equal tables, while the copy taken just before keeps two.
  keys = timed_out;
  keys.push_back("key Esc");
  station_run = kv::testing::RunStation(station, keys);
  ASSERT_EQ(station_run.exit_code, 0) << station_run.output;
  // Five tables are read, two from the copy and three from the station's file. The copy's match
  // ordinals 0 and 1, the station's first two match them again, and only its third, with ordinal
  // 2, is new.
  run = Collect({"copy.res", "station1/kvaler.res"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("1 sitting added, 4 there already"), std::string::npos) << run.output;
  // The station's file has been collected several times by now, yet it has one source row for each
  // offset, so repeated collects do not pile up rows. The LIKE pattern leaves out the rows of the
  // copy.
  EXPECT_EQ(
      Query(db_,
            "SELECT sitting_id, byte_offset FROM sources WHERE file LIKE '%station1/kvaler.res' "
            "ORDER BY byte_offset"),
      (std::vector<std::string>{"1|0", "2|" + std::to_string(half),
                                "3|" + std::to_string(2 * half)}));

  // analyse sees three sittings of one candidate, from the database as
  // from the files.
  const auto from_database = Analyse({"--db", db_.string()});
  const auto from_files = Analyse({"copy.res", "station1/kvaler.res"});
  ASSERT_EQ(from_database.exit_code, 0) << from_database.output;
  EXPECT_NE(from_database.output.find("3 sittings"), std::string::npos) << from_database.output;
  EXPECT_NE(from_database.output.find("sat more than once:\n    number 7, Лев:"), std::string::npos)
      << from_database.output;
  // The first line of output is cut off before comparing, and everything after it has to agree
  // whether the sittings came from files or from the database.
  EXPECT_EQ(from_files.output.substr(from_files.output.find('\n')),
            from_database.output.substr(from_database.output.find('\n')));
}

// A database that the previous kvaltool made (version 1, tests/golden/
// results_v1_sqlite.sql, of a file that holds table A, table B and table
// A again, collected from two stations): it kept the two A as one
// sitting. analyse reads it as its upgrade would leave it, without
// changing it; the next collect upgrades it in place and keeps its ids.
TEST_F(ResultsDatabaseTest, ADatabaseOfVersionOneIsUpgradedInPlace) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &handle), SQLITE_OK);
  const std::string dump =
      ReadBytes(std::filesystem::path(KV_TESTS_DIR) / "golden/results_v1_sqlite.sql");
  // Write-ahead logging is switched on after the dump has run, and closing the only connection
  // folds the log back into the main file. The bytes read next are thus the whole database, and a
  // change made by analyse would show in them.
  ASSERT_EQ(sqlite3_exec(handle, (dump + "PRAGMA journal_mode = WAL;").c_str(), nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  const std::string before = ReadBytes(db_);

  auto analysed = Analyse({"--db", db_.string()});
  ASSERT_EQ(analysed.exit_code, 0) << analysed.output;
  // The stored database has two sittings, A and B, but three source offsets per station. The third
  // sitting can be told only from the second offset at which A occurs in the same file.
  EXPECT_NE(analysed.output.find("3 sittings"), std::string::npos) << analysed.output;
  EXPECT_NE(analysed.output.find("number 7, Лев Ёжиков: 2024-03-04 mark 2; 2024-03-04 mark 2"),
            std::string::npos)
      << analysed.output;
  EXPECT_TRUE(ReadBytes(db_) == before);
  EXPECT_EQ(Query(db_, "SELECT version FROM kvalitor_schema"), std::vector<std::string>{"1"});

  // These have to give the same bytes as the tables in the dump, since the collect below is
  // expected to recognize all three by digest and ordinal and to add none.
  const CandidateTable a = Table(7, "Лев Ёжиков", 1, 5, "2024-03-04", {{0, -2, 0}}, '2');
  const CandidateTable b = Table(8, "Мира", 1, 12, "2024-03-04", {{0, -1, 12}}, '5');
  WriteBytes(folder_ / "station1" / "kvaler.res", ResultsFileBytes({a, b, a}));
  auto run = Collect({"station1/kvaler.res"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find(
                "results.db: results schema upgraded from version 1 to 3; sittings it kept as one "
                "with a byte-identical table of the same file, now told apart: 1"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("0 sittings added, 3 there already"), std::string::npos) << run.output;
  EXPECT_EQ(Query(db_, "SELECT version FROM kvalitor_schema"), std::vector<std::string>{"3"});
  // The ids stored before stand for the same tables: a table's digest is
  // still the SHA-256 of its bytes.
  EXPECT_EQ(Query(db_, "SELECT id, digest, ordinal, personal_number FROM sittings ORDER BY id"),
            (std::vector<std::string>{
                "1|87d530d3a41dd08ecf0648a03601e481a0bfa2e09d36c9aedc1bd407471c5833|0|7",
                "2|3b51eb3527e24165dee033987c1798b70889a5b2e48cc969f62c4d6a4abc37a9|0|8",
                "3|87d530d3a41dd08ecf0648a03601e481a0bfa2e09d36c9aedc1bd407471c5833|1|7"}));
  // The pattern picks the sources that came with the dump and leaves out the file collected just
  // now. Each table takes 560 bytes here, so offset 1120 is the second A, and for both stations
  // that row has moved from sitting 1 to the new sitting 3.
  EXPECT_EQ(Query(db_,
                  "SELECT sitting_id, station, byte_offset FROM sources WHERE file LIKE "
                  "'/tmp/kvalitor-lab/%' "
                  "ORDER BY station, byte_offset"),
            (std::vector<std::string>{"1|station1|0", "2|station1|560", "3|station1|1120",
                                      "1|station2|0", "2|station2|560", "3|station2|1120"}));
  // The sitting split off has an answer of its own, equal to that of sitting 1, so the upgrade
  // copies answers and does not move them.
  EXPECT_EQ(Query(db_, "SELECT sitting_id, task, answer FROM answers ORDER BY sitting_id"),
            (std::vector<std::string>{"1|0|time out", "2|0|correct", "3|0|time out"}));
  EXPECT_EQ(Query(db_, "PRAGMA foreign_key_check"), std::vector<std::string>{});
  EXPECT_EQ(Query(db_, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  const auto upgraded = Analyse({"--db", db_.string()});
  EXPECT_EQ(upgraded.output.substr(upgraded.output.find('\n')),
            analysed.output.substr(analysed.output.find('\n')));
  // A second collect finds version 3 and goes straight to its count; the upgrade is done and
  // announced once.
  run = Collect({"station1/kvaler.res"});
  EXPECT_NE(run.output.find("results.db: 0 sittings added, 3 there already\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("upgraded"), std::string::npos) << run.output;
}

// What is no SQLite file is refused by collect and analyse alike, and
// nothing is made: devices, a FIFO and a folder (SQLite would read them as
// an empty database), a dangling link (it would make the file it leads
// to), SQLite's URI names, and names that look like a PostgreSQL
// connection string.
// A database of version 2 had no library per sitting: analyse reads its
// sittings as of no known library, and the next collect adds the column,
// giving a sitting collected again the library its station uses.
TEST_F(ResultsDatabaseTest, ADatabaseOfVersionTwoIsUpgradedAndLearnsTheLibrary) {
  const CandidateTable a = Table(7, "Лев", 1, 5, "2024-03-04", {{0, -1, 5}}, '5');
  WriteBytes(folder_ / "station1" / "kvaler.res", ResultsFileBytes({a}));
  // The station folder holds no configuration yet, so the library cannot be known and is stored as
  // NULL.
  ASSERT_EQ(Collect({"station1/kvaler.res"}).exit_code, 0);
  EXPECT_EQ(Query(db_, "SELECT library IS NULL FROM sittings"), std::vector<std::string>{"1"});
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &handle), SQLITE_OK);
  // Turns the database just made into one of version 2 by taking away the column that version 3
  // added and setting the number back.
  ASSERT_EQ(sqlite3_exec(
                handle,
                "ALTER TABLE sittings DROP COLUMN library; UPDATE kvalitor_schema SET version = 2",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  const auto analysed = Analyse({"--db", db_.string()});
  EXPECT_EQ(analysed.exit_code, 0) << analysed.output;
  EXPECT_NE(analysed.output.find("1 sitting on 2024-03-04"), std::string::npos) << analysed.output;

  kv::testing::WriteOneRegionLibrary(folder_ / "station1" / "lib.tsk", 2);
  kv::testing::WriteConfigFile(folder_ / "station1" / "KVALCONF",
                               {"LibName\tlib.tsk", "ManyTask\t1"});
  // The table is already stored, so no sitting is added, but finding it again fills in its
  // library. That is stored as the SHA-256 of the library file's bytes, not as its name.
  const auto run = Collect({"station1/kvaler.res"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find(
                "results schema upgraded from version 2 to 3: a sitting now keeps the library"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(Query(db_, "SELECT version FROM kvalitor_schema"), std::vector<std::string>{"3"});
  EXPECT_EQ(
      Query(db_, "SELECT library FROM sittings"),
      std::vector<std::string>{results::Sha256Hex(ReadBytes(folder_ / "station1" / "lib.tsk"))});
}

TEST_F(ResultsDatabaseTest, WhatIsNoDatabaseFileIsRefused) {
  WriteBytes(folder_ / "kvaler.res", ResultsFileBytes(Day(0, 1)));
  // The target is relative and its folder does not exist, so the listing and the check for that
  // folder can both show whether anything was made through the link.
  std::filesystem::create_symlink("gone/r.db", folder_ / "dangling.db");
  // Opening a FIFO for reading blocks until something writes to it, so the tool has to look at the
  // kind of file before it opens it, or this case would hang.
  ASSERT_EQ(mkfifo((folder_ / "fifo.db").c_str(), 0600), 0);
  const struct {
    std::string db;
    std::string says;
  } cases[] = {
      {"/dev/zero", "/dev/zero: not a regular file, so no database"},
      {"/dev/stdin", "/dev/stdin: not a regular file, so no database"},
      {"fifo.db", "fifo.db: not a regular file"},
      {"station1", "station1: not a regular file"},
      {"dangling.db",
       "dangling.db: a symbolic link to nothing; no database is made where it leads"},
      {"file:x.db?mode=memory", "--db: a URI of the scheme file: is no database kvaltool knows"},
      {"FILE:x.db", "--db: a URI of the scheme FILE: is no database kvaltool knows"},
      {"results=2024.db", "--db: libpq cannot read this PostgreSQL connection string"},
  };
  // Names are sorted because a directory is listed in no particular order, and the lists from
  // before and after are compared as a whole.
  const auto listing = [this] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.db);
    // Both commands run before either result is checked, so the folder has seen a collect and an
    // analyse for each name by the time the listings are compared.
    for (const auto& run :
         {RunProgram({KV_KVALTOOL_BINARY, "collect", "kvaler.res", "--db", c.db}, folder_),
          Analyse({"--db", c.db})}) {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
  }
  EXPECT_EQ(listing(), before);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "gone"));
  // A link to a database is followed, and so is a name given as ./NAME.
  ASSERT_EQ(Collect({"kvaler.res"}).exit_code, 0);
  std::filesystem::create_symlink("results.db", folder_ / "link.db");
  // The second name holds an equals sign just as the refused results=2024.db does. The leading ./
  // is what marks it as a path and not a connection string, so here a file of that name is made.
  for (const std::string db : {"link.db", "./results=2024.db"}) {
    const auto run = RunProgram({KV_KVALTOOL_BINARY, "collect", "kvaler.res", "--db", db}, folder_);
    EXPECT_EQ(run.exit_code, 0) << run.output;
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "results=2024.db"));
}

// Several operators collect into one database at once: every collect
// waits its turn and none is lost.
TEST_F(ResultsDatabaseTest, CollectsAtTheSameTimeTakeTurns) {
  constexpr int kOperators = 6;
  for (int k = 0; k < kOperators; ++k) {
    // Operator k gets tables k * 300 to k * 300 + 299, so the own files do not overlap. Every
    // operator also collects s0.res, which makes all six compete to store the same 300 tables.
    WriteBytes(folder_ / ("s" + std::to_string(k) + ".res"), ResultsFileBytes(Day(k * 300, 300)));
  }
  std::vector<kv::testing::ProcessResult> runs(kOperators);
  std::vector<std::thread> operators;
  for (int k = 0; k < kOperators; ++k) {
    // The index is captured by value because the loop changes it while threads run. The vector has
    // its full size beforehand and each thread writes its own element, so no lock is needed. No
    // database exists yet, so its creation is contested too.
    operators.emplace_back([&, k] {
      runs[k] = Collect({"s" + std::to_string(k) + ".res", "s0.res"});
    });
  }
  for (std::thread& t : operators) t.join();
  for (const auto& run : runs) EXPECT_EQ(run.exit_code, 0) << run.output;
  // Six files of 300 tables make 1800 sittings, and as many distinct digests show that s0.res was
  // stored once despite being offered repeatedly. With three answers a table, 5400 answers follow.
  EXPECT_EQ(Query(db_, "SELECT count(*), count(DISTINCT digest) FROM sittings"),
            std::vector<std::string>{"1800|1800"});
  EXPECT_EQ(Query(db_, "SELECT count(*) FROM answers"), std::vector<std::string>{"5400"});
}

}  // namespace
}  // namespace kv::tools
