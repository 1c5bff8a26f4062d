/*
 * Runs the collect command of kvaltool as a separate process on results files built from generated
 * tables, then looks at the SQLite database it leaves. Day makes the same table for the same index
 * each time, so files can overlap on purpose and show that a table is stored once, with a source
 * row for each place it was found. Query reads the database directly, while ReadDatabase turns it
 * back into tables that are compared with the originals as file bytes. The other tests cover
 * damaged tables, collects that must change nothing and several collects at once.
 */
#include "tools/results_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/results_files.h"

namespace kv::tools {
namespace {

using kv::testing::Cell;
using kv::testing::files::ReadBytes;
using kv::testing::ResultsFileBytes;
using kv::testing::RunProgram;
using kv::testing::Table;
using kv::testing::files::WriteBytes;

// Everything follows from k, so Day(0, 5) begins with the very tables of Day(0, 3). For k = 1 the
// candidate has number 2, the date is 2024-03-02 and the tasks are 1, 6 and 9. The second value of
// an answer is -1 for correct, -2 for time out, and otherwise the region wrongly chosen. The
// remainder by 9 keeps the day to one digit after the "0".
std::vector<CandidateTable> Day(int first, int count) {
  std::vector<CandidateTable> tables;
  for (int k = first; k < first + count; ++k) {
    tables.push_back(Table(k + 1, "Ученик " + std::to_string(k), 3, 40 + k, "2024-03-0" + std::to_string(1 + k % 9),
                           {{k % 5, -1, 10}, {5 + k % 3, 1, 20}, {9, -2, 0}}));
  }
  return tables;
}

// One column of every row of a query, as text.
std::vector<std::string> Query(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  std::vector<std::string> rows;
  // Read-only mode never creates the database. If it cannot be opened the result is empty, which
  // no caller expects.
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        handle, sql.c_str(),
        [](void* out, int columns, char** values, char**) {
          std::string row;
          // Columns are joined with a bar and SQL NULL is spelled out, so it differs from an empty
          // text.
          for (int c = 0; c < columns; ++c) row += (c ? "|" : "") + std::string(values[c] ? values[c] : "NULL");
          static_cast<std::vector<std::string>*>(out)->push_back(row);
          // Any other value would make sqlite3_exec stop after this row.
          return 0;
        },
        &rows, nullptr);
  }
  // SQLite usually hands out a handle even when opening fails, so it is closed on both paths; a
  // null handle is ignored.
  sqlite3_close_v2(handle);
  return rows;
}

class ResultsDatabaseTest : public ::testing::Test {
 protected:
  ResultsDatabaseTest() : folder_(kv::testing::MakeTempFolder()) {
    std::filesystem::create_directories(folder_ / "station1");
  }
  ~ResultsDatabaseTest() override { std::filesystem::remove_all(folder_); }

  kv::testing::ProcessResult Collect(const std::vector<std::string>& files) {
    // File names are given relative to folder_, the program's working folder, yet the sources
    // table is expected to hold full paths.
    std::vector<std::string> argv = {KV_KVALTOOL_BINARY, "collect"};
    argv.insert(argv.end(), files.begin(), files.end());
    argv.insert(argv.end(), {"--db", db_.string()});
    return RunProgram(argv, folder_);
  }

  std::filesystem::path folder_;
  // Initialised from folder_, so it must stay declared after it.
  std::filesystem::path db_ = folder_ / "results.db";
};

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
  // The copy now holds the tables in the order 4, 1, 2, 3, 0. The new ones are met as 4 and then
  // 3, so sitting 4 is table 4 and sitting 5 is table 3.
  std::swap(grown[0], grown[4]);
  WriteBytes(folder_ / "copy.res", ResultsFileBytes(grown));
  run = Collect({"copy.res"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("2 sittings added, 3 there already"), std::string::npos) << run.output;

  EXPECT_EQ(Query(db_, "SELECT count(*) FROM sittings"), std::vector<std::string>{"5"});
  EXPECT_EQ(Query(db_, "SELECT count(*) FROM answers"), std::vector<std::string>{"15"});
  // WAL mode is recorded in the database file, so this separate connection sees what the collect
  // chose.
  EXPECT_EQ(Query(db_, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(Query(db_, "SELECT s.name, s.sat_on, a.task, a.answer, a.region, a.seconds FROM sittings s "
                       "JOIN answers a ON a.sitting_id = s.id WHERE s.personal_number = 2 ORDER BY a.position"),
            (std::vector<std::string>{"Ученик 1|2024-03-02|1|correct|NULL|10",
                                      "Ученик 1|2024-03-02|6|wrong|1|20",
                                      "Ученик 1|2024-03-02|9|time out|NULL|NULL"}));
  // Sitting 1 came from the first file at byte 0 and from the copy as its last table.
  const std::size_t last = ResultsFileBytes(std::vector(grown.begin(), grown.end() - 1)).size() - 1;
  // Descending order puts "station1/..." before "copy.res". The station is the name of the folder
  // holding the file, and the first file has one row although it was collected twice.
  EXPECT_EQ(Query(db_, "SELECT file, byte_offset, station FROM sources WHERE sitting_id = 1 ORDER BY file DESC"),
            (std::vector<std::string>{(folder_ / "station1/kvaler.res").string() + "|0|station1",
                                      (folder_ / "copy.res").string() + "|" + std::to_string(last) + "|" +
                                          folder_.filename().string()}));

  // Read back, the database gives the tables as the files do.
  std::vector<CandidateTable> stored;
  // ReadDatabase returns an error text, empty on success.
  ASSERT_EQ(ReadDatabase(db_.string(), stored), "");
  const std::vector<CandidateTable> day = Day(0, 5);
  // The tables come back in the order they were stored, so table 4 precedes table 3.
  const bool same = ResultsFileBytes(stored) ==
                    ResultsFileBytes({day[0], day[1], day[2], day[4], day[3]});
  EXPECT_TRUE(same);

  // Answers changed by hand so that they no longer stand in the order
  // they were stored are still read in the order of the test.
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &handle), SQLITE_OK);
  // The answers go out through a temporary table and come back last position first, so reading
  // them in plain storage order would now reverse them. The temporary table disappears with the
  // connection.
  ASSERT_EQ(sqlite3_exec(handle,
                         "CREATE TEMP TABLE first AS SELECT * FROM answers WHERE sitting_id = 1 "
                         "ORDER BY position DESC; DELETE FROM answers WHERE sitting_id = 1; "
                         "INSERT INTO answers SELECT * FROM first",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  std::vector<CandidateTable> again;
  ASSERT_EQ(ReadDatabase(db_.string(), again), "");
  EXPECT_TRUE(ResultsFileBytes(again) == ResultsFileBytes(stored));
}

TEST_F(ResultsDatabaseTest, DamagedTablesAreReportedAndTheRestStored) {
  std::string bytes = ResultsFileBytes(Day(0, 3));
  const std::size_t second = ResultsFileBytes(Day(0, 1)).size() - 1;
  // The byte is overwritten in place, so the length stays the same and the third table can still
  // be found where it was.
  bytes[second + 80 + 45] = '9';  // the second table's mark
  WriteBytes(folder_ / "kvaler.res", bytes);
  const auto run = Collect({"kvaler.res"});
  // The exit code reports the damage even though the other two tables are stored.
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

  // The sound file comes first, so this also shows that it is not stored before the second one has
  // been looked at.
  auto run = Collect({"kvaler.res", "notes.txt"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("notes.txt: not a results file of the station"), std::string::npos) << run.output;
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
      {"other version",
       "CREATE TABLE kvalitor_schema (version INTEGER); INSERT INTO kvalitor_schema VALUES (2)",
       "results schema version 2; this kvaltool knows version 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh file, or its SQL would run in the database of the case before.
    std::filesystem::remove(db_);
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    // Read after the connection is closed. Comparing whole files also catches a mere switch to WAL
    // mode, which rewrites the file header.
    const std::string before = ReadBytes(db_);
    run = Collect({"kvaler.res"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_TRUE(ReadBytes(db_) == before);
  }

  std::filesystem::remove(db_);
  WriteBytes(db_, "these bytes are no database at all, nor a results table\n");
  run = Collect({"kvaler.res"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("results.db: file is not a database"), std::string::npos) << run.output;
  EXPECT_EQ(ReadBytes(db_), "these bytes are no database at all, nor a results table\n");
}

// Several operators collect into one database at once: every collect
// waits its turn and none is lost.
TEST_F(ResultsDatabaseTest, CollectsAtTheSameTimeTakeTurns) {
  constexpr int kOperators = 6;
  for (int k = 0; k < kOperators; ++k) {
    // The ranges 0 to 299, 300 to 599 and so on do not overlap, so each file brings 300 tables of
    // its own.
    WriteBytes(folder_ / ("s" + std::to_string(k) + ".res"), ResultsFileBytes(Day(k * 300, 300)));
  }
  // Sized beforehand, so each thread writes only its own element and the vector never moves under
  // them.
  std::vector<kv::testing::ProcessResult> runs(kOperators);
  std::vector<std::thread> operators;
  for (int k = 0; k < kOperators; ++k) {
    // k is captured by value because the loop goes on while the thread runs. Each operator also
    // collects s0.res, so all of them compete to store the same 300 tables.
    operators.emplace_back([&, k] { runs[k] = Collect({"s" + std::to_string(k) + ".res", "s0.res"}); });
  }
  for (std::thread& t : operators) t.join();
  for (const auto& run : runs) EXPECT_EQ(run.exit_code, 0) << run.output;
  // Six files of 300 tables make 1800 sittings. An equal number of distinct digests shows that
  // none was stored twice, and three answers each make the 5400 below.
  EXPECT_EQ(Query(db_, "SELECT count(*), count(DISTINCT digest) FROM sittings"),
            std::vector<std::string>{"1800|1800"});
  EXPECT_EQ(Query(db_, "SELECT count(*) FROM answers"), std::vector<std::string>{"5400"});
}

}  // namespace
}  // namespace kv::tools
