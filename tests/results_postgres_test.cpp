// SPDX-License-Identifier: Apache-2.0
#include "results/stores/results_postgres.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "results/stores/results_database.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"

namespace kv::tools {
namespace {

using kv::testing::RunProgram;
using kv::testing::Table;
using kv::testing::files::WriteBytes;
namespace fs = std::filesystem;

// A PostgreSQL server of the test's own: a cluster made by initdb in a
// temporary folder, listening on a Unix socket there and on no TCP port,
// stopped and removed at the end. PostgreSQL refuses to run as root, so
// under root it runs as nobody.
class Server {
 public:
  // Problems are kept in failure_ and not thrown, so that SetUp can report them as the failure of
  // a test. The steps build on each other: find the programs, make the folder, create the cluster,
  // start the server, wait until it accepts connections.
  Server() {
    const std::string bin = Bin();
    if (bin.empty()) {
      failure_ = "PostgreSQL's initdb is not installed (scripts/install-deps)";
      return;
    }
    folder_ = kv::testing::MakeTempFolder();
    std::vector<std::string> as_user;
    // The prefix put together here goes before both initdb and postgres, since the data folder
    // must belong to the user that runs the server. The temporary folder was made by root, so it
    // has to be handed over before initdb can write in it. Without root the prefix stays empty.
    if (geteuid() == 0) {
      as_user = {kv::testing::FindProgram("setpriv"), "--reuid=nobody", "--regid=nogroup",
                 "--clear-groups", "--"};
      if (chown(folder_.c_str(), 65534, 65534) != 0)
        failure_ = "cannot give " + folder_.string() + " to nobody";
    }
    std::vector<std::string> initdb = as_user;
    // Trust authentication lets the kvtest superuser connect without a password, which the other
    // helpers here rely on. UTF8 is needed for the Cyrillic names in the tables.
    initdb.insert(initdb.end(), {bin + "/initdb", "-D", (folder_ / "data").string(), "-U", "kvtest",
                                 "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"});
    const auto made =
        RunProgram(initdb, folder_, {{"HOME", folder_.string()}}, std::chrono::seconds(120));
    if (made.exit_code != 0) {
      failure_ = "initdb failed: " + made.output;
      return;
    }
    std::vector<std::string> postgres = as_user;
    // The socket is placed in the temporary folder, and the empty listen_addresses turns TCP off,
    // so the server cannot clash with another one on the default port. Turning fsync off is
    // acceptable because the cluster is thrown away at the end.
    postgres.insert(postgres.end(),
                    {bin + "/postgres", "-D", (folder_ / "data").string(), "-k", folder_.string(),
                     "-c", "listen_addresses=", "-c", "fsync=off", "-c", "max_connections=40"});
    pid_ = fork();
    if (pid_ == 0) {
      // A process group of its own keeps signals meant for the test's group, such as an interrupt
      // from the terminal, from reaching the server directly. Stopping it is left to the
      // destructor.
      setpgid(0, 0);
      kv::testing::ExecChild(postgres[0], postgres, folder_, {{"HOME", folder_.string()}}, -1);
    }
    // Waits up to about 30 seconds, 300 tries with 100 ms between them, and goes on as soon as a
    // connection succeeds.
    for (int k = 0; k < 300 && !Ready(); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!Ready()) failure_ = "the server did not start on " + folder_.string();
  }
  ~Server() {
    // The guard matters because pid_ stays -1 when no server was started, and kill with -1 would
    // signal every process this user may signal. Waiting for the server to end comes before the
    // folder is removed, since it still writes to its data folder while shutting down.
    if (pid_ > 0) {
      kill(pid_, SIGINT);  // fast shutdown
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  const std::string& failure() const { return failure_; }
  std::string Folder() const { return folder_.string(); }
  // A role that logs in with its password only, owner of the database;
  // "" or the error.
  std::string PasswordRole(const std::string& role, const std::string& password,
                           const std::string& database) {
    // PostgreSQL uses the first line of this file that matches a connection. The new line
    // therefore goes in front: after the trust lines made by initdb it would never be reached, and
    // the role would be let in without a password.
    const fs::path hba = folder_ / "data" / "pg_hba.conf";
    kv::testing::files::WriteBytes(
        hba, "local all " + role + " scram-sha-256\n" + kv::testing::files::ReadBytes(hba));
    // The statements go in one call, with the reload last, after the role exists. Role, password
    // and database are joined into the SQL as they are, so they must not contain a single quote.
    std::string error = Sql("postgres", "CREATE ROLE " + role + " LOGIN PASSWORD '" + password +
                                            "'; ALTER DATABASE " + database + " OWNER TO " + role +
                                            "; SELECT pg_reload_conf()");
    // The server reads pg_hba.conf again once it has the signal.
    for (int k = 0; error.empty() && k < 300; ++k) {
      // Connects as the new role without giving a password. While the old rules are in force this
      // succeeds; the first refusal shows that the new line has taken effect. Returning earlier
      // could let a test with a wrong password pass the server by.
      PGconn* connection =
          PQconnectdb(("dbname=postgres host=" + folder_.string() + " user=" + role).c_str());
      const bool asked = PQstatus(connection) != CONNECTION_OK;
      PQfinish(connection);
      if (asked) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return error.empty() ? "the server never asked " + role + " for a password" : error;
  }
  std::string Uri(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + folder_.string() + "&user=kvtest";
  }
  // Runs SQL on a database; "" or the error.
  std::string Sql(const std::string& database, const std::string& sql,
                  std::string* value = nullptr) const {
    PGconn* connection =
        PQconnectdb(("dbname=" + database + " host=" + folder_.string() + " user=kvtest").c_str());
    std::string error;
    if (PQstatus(connection) != CONNECTION_OK) {
      error = PQerrorMessage(connection);
    } else {
      // When the text holds several statements, PQexec runs them all and returns the result of the
      // last, so that is the one whose value is taken. It also runs them as one transaction, which
      // is why CREATE DATABASE has to be sent in a call of its own.
      PGresult* result = PQexec(connection, sql.c_str());
      const ExecStatusType status = PQresultStatus(result);
      if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        error = PQerrorMessage(connection);
      // Only the first column of the first row is handed out, and the caller's string is left as
      // it was when there is no row. The copy has to be made before PQclear, which frees the text.
      if (value && status == PGRES_TUPLES_OK && PQntuples(result) > 0)
        *value = PQgetvalue(result, 0, 0);
      PQclear(result);
    }
    // libpq returns a connection object even for a failed attempt, so it is released on both
    // paths. The error text has been copied into a string by then, as the original goes with the
    // connection.
    PQfinish(connection);
    return error;
  }

 private:
  static std::string Bin() {
    // Looks in the versioned folders that Debian's packages use, since initdb is usually not on
    // the search path there. Counting down picks the newest version installed.
    for (int version = 20; version >= 11; --version) {
      std::string bin = "/usr/lib/postgresql/" + std::to_string(version) + "/bin";
      if (fs::exists(bin + "/initdb")) return bin;
    }
    return "";
  }
  bool Ready() const {
    PGconn* connection =
        PQconnectdb(("dbname=postgres host=" + folder_.string() + " user=kvtest").c_str());
    const bool ok = PQstatus(connection) == CONNECTION_OK;
    PQfinish(connection);
    return ok;
  }

  fs::path folder_;
  pid_t pid_ = -1;
  std::string failure_;
};

// Starting a cluster is slow, so one server is shared by the whole suite and each test is kept
// apart by a database and a folder of its own.
class ResultsPostgresTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new Server(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // The server's failure is checked first, so a missing installation or a failed start makes
    // each test fail with that reason before any connection is tried.
    ASSERT_EQ(server_->failure(), "");
    folder_ = kv::testing::MakeTempFolder();
    // The counter is static and only goes up, giving t1, t2 and so on. Each test has a new fixture
    // object, so an ordinary member would start again and ask for a database that already exists
    // on the shared server.
    database_ = "t" + std::to_string(++databases_);
    ASSERT_EQ(server_->Sql("postgres", "CREATE DATABASE " + database_), "");
  }
  void TearDown() override { fs::remove_all(folder_); }

  kv::testing::ProcessResult Tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KV_KVALTOOL_BINARY);
    return RunProgram(arguments, folder_);
  }
  // An SQL error is recorded as a test failure but does not stop the test; the empty string
  // returned then usually fails the caller's comparison as well.
  std::string Value(const std::string& sql) {
    std::string value;
    EXPECT_EQ(server_->Sql(database_, sql, &value), "");
    return value;
  }

  static Server* server_;
  static int databases_;
  fs::path folder_;
  std::string database_;
};

Server* ResultsPostgresTest::server_ = nullptr;
int ResultsPostgresTest::databases_ = 0;

std::vector<CandidateTable> Day(int first, int count) {
  std::vector<CandidateTable> tables;
  for (int k = first; k < first + count; ++k) {
    // The day is 10 + k % 20, from 10 to 29, so it has two digits and is valid in April. For k = 2
    // the personal number is 3 and the day 12. The tasks are 0 to 3, then 4 or 5, then 7, so they
    // rise within each table.
    tables.push_back(Table(k + 1, "Ученица Ёлкина-" + std::to_string(k), 3, 40 + k,
                           "2024-04-" + std::to_string(10 + k % 20),
                           {{k % 4, -1, 10}, {4 + k % 2, 1, 20}, {7, -2, 0}}));
  }
  return tables;
}

TEST_F(ResultsPostgresTest, CollectStoresEachTableOnceAndAnalyseReadsWhatTheFilesSay) {
  WriteBytes(folder_ / "a.res", kv::testing::ResultsFileBytes(Day(0, 12)));
  WriteBytes(folder_ / "b.res", kv::testing::ResultsFileBytes(Day(0, 15)));
  const std::string uri = server_->Uri(database_);
  auto run = Tool({"collect", "a.res", "--db", uri});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("12 sittings added, 0 there already"), std::string::npos) << run.output;
  // The second file repeats the 12 tables of the first and adds 3. Looking up a.res again finds 12
  // and b.res another 12, which makes the 24 there already.
  run = Tool({"collect", "a.res", "b.res", "--db", uri});
  EXPECT_NE(run.output.find("3 sittings added, 24 there already"), std::string::npos) << run.output;
  EXPECT_EQ(Value("SELECT count(*) FROM answers"), "45");
  // 12 sources for a.res and 15 for b.res make 27: collecting a.res again added none, while a
  // table found in both files keeps a source for each.
  EXPECT_EQ(Value("SELECT count(*) FROM sources"), "27");
  EXPECT_EQ(Value("SELECT sat_on FROM sittings WHERE personal_number = 3"), "2024-04-12");
  EXPECT_EQ(Value("SELECT name FROM sittings WHERE personal_number = 3"), "Ученица Ёлкина-2");
  EXPECT_EQ(Value("SELECT station FROM sources LIMIT 1"), folder_.filename().string());

  const auto read = results::ReadDatabase(uri);
  ASSERT_TRUE(read) << read.diagnostics().front().what;
  const std::vector<CandidateTable>& stored = read->sittings;
  // The tables were stored in the order 0 to 14, the first 12 from a.res and the rest from b.res,
  // so reading in order of id gives back exactly the contents of b.res.
  EXPECT_TRUE(kv::testing::ResultsFileBytes(stored) == kv::testing::ResultsFileBytes(Day(0, 15)));
  const auto from_files = Tool({"analyse", "b.res"});
  const auto from_server = Tool({"analyse", "--db", uri});
  ASSERT_EQ(from_server.exit_code, 0) << from_server.output;
  EXPECT_EQ(from_server.output.substr(from_server.output.find('\n')),
            from_files.output.substr(from_files.output.find('\n')));
}

// A batch large enough to be checked against its sittings at once: every
// answer stored, the foreign key back in place; a name with the bytes
// that COPY's text format escapes arrives as it was.
TEST_F(ResultsPostgresTest, ALargeCollectStoresEveryAnswerAndKeepsTheKey) {
  std::vector<CandidateTable> tables = Day(0, 17000);
  // Backslash and tab have a meaning in COPY's text format, as the escape character and the column
  // separator. Sent unescaped, the tab would split the name into two columns.
  tables[5].name = "Back\\slash\tTab";
  WriteBytes(folder_ / "big.res", kv::testing::ResultsFileBytes(tables));
  WriteBytes(folder_ / "small.res", kv::testing::ResultsFileBytes(Day(20000, 3)));
  const std::string uri = server_->Uri(database_);
  // Collected first so that the large batch meets a database that already has rows. Its candidates
  // start at 20000, beyond the 17000 of the big file, so the two do not share a table, and its
  // three sittings come first when the database is read.
  ASSERT_EQ(Tool({"collect", "small.res", "--db", uri}).exit_code, 0);
  const auto run = Tool({"collect", "big.res", "small.res", "--db", uri});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("17000 sittings added, 3 there already"), std::string::npos)
      << run.output;
  // 17003 sittings with three answers each.
  EXPECT_EQ(Value("SELECT count(*) FROM answers"), "51009");
  // Counts the foreign keys of the answers table in the catalog. None would mean that the key was
  // dropped for the load and not put back, and two that it was added again beside the old one.
  EXPECT_EQ(Value("SELECT count(*) FROM pg_constraint WHERE conrelid = 'answers'::regclass AND "
                  "contype = 'f'"),
            "1");
  const auto read = results::ReadDatabase(uri);
  ASSERT_TRUE(read) << read.diagnostics().front().what;
  const std::vector<CandidateTable>& stored = read->sittings;
  ASSERT_EQ(stored.size(), 17003u);
  // The three small sittings come before the big file's tables, so its table 5 is read back at
  // index 8.
  EXPECT_EQ(stored[3 + 5].name, "Back\\slash\tTab");
  EXPECT_TRUE(kv::testing::ResultsFileBytes({stored.begin() + 3, stored.end()}) ==
              kv::testing::ResultsFileBytes(tables));
}

TEST_F(ResultsPostgresTest, ADatabaseOfAnotherKindOrVersionIsLeftAsItWas) {
  WriteBytes(folder_ / "a.res", kv::testing::ResultsFileBytes(Day(0, 2)));
  // The cases run in turn on one database, so their order matters: the second drops the table that
  // the first created. Each leaves a single table in the public schema, which is what the count in
  // the loop relies on to show that collect added none.
  const struct {
    const char* sql;
    const char* says;
  } cases[] = {
      {"CREATE TABLE pupils (name TEXT)", "a database of another kind"},
      {"DROP TABLE pupils; CREATE TABLE kvalitor_schema (version INTEGER); INSERT INTO "
       "kvalitor_schema VALUES (7)",
       "results schema version 7, of a newer kvaltool; this kvaltool knows version 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    ASSERT_EQ(server_->Sql(database_, c.sql), "");
    const auto run = Tool({"collect", "a.res", "--db", server_->Uri(database_)});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(Value("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "1");
  }
}

// Whatever way the database is written, a message names its database,
// host and port and never the text: no password reaches the screen, and
// none ends up as the name of a local file.
TEST_F(ResultsPostgresTest, AConnectionStringIsNeverShown) {
  WriteBytes(folder_ / "a.res", kv::testing::ResultsFileBytes(Day(0, 1)));
  const std::string socket = server_->Folder();
  const std::string none = (folder_ / "none").string();
  // The port appears in messages although no connection string here gives one; 5432 is libpq's
  // default. With a Unix socket it is part of the socket's file name.
  const std::string here = "PostgreSQL database " + database_ + " on " + socket + " port 5432: ";
  ASSERT_EQ(server_->PasswordRole("keeper", "Se/Secret-1@", database_), "");
  // The order counts: the first case stores the only sitting, and the other accepted spellings
  // must find it there. The role's password contains a slash and an @, which a URI has to carry
  // percent-encoded, while the keyword form takes them as they are inside quotes. The refused
  // strings break that encoding, misspell a parameter or scheme, or lead to a folder with no
  // socket.
  const struct {
    std::string db;
    int exit_code;
    std::string says;
  } cases[] = {
      {"postgresql:///" + database_ + "?host=" + socket + "&user=keeper&password=Se%2FSecret-1%40",
       0, here + "1 sitting added"},
      {"POSTGRESQL://keeper:Se%2FSecret-1%40@/" + database_ + "?host=" + socket, 0,
       here + "0 sittings added"},
      {"Postgres://keeper:Se%2fSecret-1%40@/" + database_ + "?host=" + socket, 0,
       here + "0 sittings added"},
      {"host=" + socket + " user=keeper password='Se/Secret-1@' dbname=" + database_, 0,
       here + "0 sittings added"},
      {"postgresql://keeper:Wrong-Secret@/" + database_ + "?host=" + socket, 1,
       here + "cannot connect: connection to server on socket"},
      {"host=" + none + " password=Secret-1 dbname=kv2", 1,
       "PostgreSQL database kv2 on " + none + " port 5432: cannot connect: "},
      {"postgresql://kvtest:Secret-1@/x?host=" + none, 1,
       "PostgreSQL database x on " + none + " port 5432: cannot connect"},
      {"postgresql://kvtest:Se/Secret-1@/" + database_ + "?host=" + socket, 1,
       "URI has an @ where none belongs"},
      {"postgresql://kvtest:Se@Secret-1@/" + database_ + "?host=" + socket, 1,
       "URI has an @ where none belongs"},
      {"postgresql://kvtest:Secret-1@/x?host=" + socket + "&%zz", 1,
       "libpq cannot read this PostgreSQL connection string"},
      {"postgresql://kvtest:Secret-1@/x?hots=" + socket, 1,
       "libpq cannot read this PostgreSQL connection string"},
      {"host=" + socket + " pasword=Secret-1", 1,
       "libpq cannot read this PostgreSQL connection string"},
      {"postgresq://kvtest:Secret-1@/x", 1,
       "--db: a URI of the scheme postgresq: is no database kvaltool knows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.db);
    const auto collected = Tool({"collect", "a.res", "--db", c.db});
    EXPECT_EQ(collected.exit_code, c.exit_code) << collected.output;
    EXPECT_NE(collected.output.find(c.says), std::string::npos) << collected.output;
    const auto analysed = Tool({"analyse", "--db", c.db});
    EXPECT_EQ(analysed.exit_code, c.exit_code) << analysed.output;
    for (const auto* run : {&collected, &analysed}) {
      // Every password in the table contains this word, so one search covers all the cases, for
      // both commands and for success and failure alike.
      EXPECT_EQ(run->output.find("Secret"), std::string::npos) << run->output;
    }
  }
  // A refused string that was taken for a file name would have left a new file in this folder,
  // where the commands ran.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder_))
    files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"a.res"});
  // All the accepted spellings led to the same database, and the failing ones stored nothing.
  EXPECT_EQ(Value("SELECT count(*) FROM sittings"), "1");
}

// Two byte-identical tables of one file are two sittings; a database
// that the previous kvaltool made (tests/golden/results_v1_postgres.sql,
// of a file that holds tables A, B and A again, collected from two
// stations) kept them as one, and is upgraded in place by the next
// collect, its ids kept.
TEST_F(ResultsPostgresTest, IdenticalTablesAreTwoSittingsAndVersionOneIsUpgraded) {
  const CandidateTable a = Table(7, "Лев Ёжиков", 1, 5, "2024-03-04", {{0, -2, 0}}, '2');
  const CandidateTable b = Table(8, "Мира", 1, 12, "2024-03-04", {{0, -1, 12}}, '5');
  WriteBytes(folder_ / "kvaler.res", kv::testing::ResultsFileBytes({a, b, a}));
  // The file is given twice in one command. The first reading stores A, B and the second A; the
  // second reading counts identical tables from 0 again and finds all three.
  auto run = Tool({"collect", "kvaler.res", "kvaler.res", "--db", server_->Uri(database_)});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("3 sittings added, 3 there already"), std::string::npos) << run.output;
  EXPECT_EQ(Value("SELECT string_agg(id || ':' || ordinal, ' ' ORDER BY id) FROM sittings"),
            "1:0 2:0 3:1");

  const std::string old_database = database_ + "v1";
  // The old dump needs an empty database, since the test's own already has the current tables from
  // the collect above.
  ASSERT_EQ(server_->Sql("postgres", "CREATE DATABASE " + old_database), "");
  ASSERT_EQ(
      server_->Sql(old_database, kv::testing::files::ReadBytes(fs::path(KV_TESTS_DIR) /
                                                               "golden/results_v1_postgres.sql")),
      "");
  std::string found;
  const auto analysed = Tool({"analyse", "--db", server_->Uri(old_database)});
  ASSERT_EQ(analysed.exit_code, 0) << analysed.output;
  EXPECT_NE(analysed.output.find("number 7, Лев Ёжиков: 2024-03-04 mark 2; 2024-03-04 mark 2"),
            std::string::npos)
      << analysed.output;
  // The analysis above already told the two sittings apart, yet the stored version is still 1, so
  // what it worked out was not kept.
  ASSERT_EQ(server_->Sql(old_database, "SELECT version FROM kvalitor_schema", &found), "");
  EXPECT_EQ(found, "1");

  run = Tool({"collect", "kvaler.res", "--db", server_->Uri(old_database)});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(
      run.output.find("results schema upgraded from version 1 to 3; sittings it kept as one with a "
                      "byte-identical table of the same file, now told apart: 1"),
      std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("0 sittings added, 3 there already"), std::string::npos) << run.output;
  // The new sitting's id is the sequence's next, which the analyse
  // above took as well (a sequence is not rolled back).
  ASSERT_EQ(
      server_->Sql(
          old_database,
          "SELECT (SELECT version FROM kvalitor_schema) || ' ' || string_agg(CASE WHEN id > 2 THEN "
          "'new' ELSE id::text END || ':' || left(digest, 8) || ':' || ordinal, ' ' ORDER BY id) "
          "FROM sittings",
          &found),
      "");
  // The first number is the schema version. A and B keep the ids 1 and 2 with ordinal 0, and the
  // sitting split off has the digest of A with ordinal 1. Its id is written as new because its
  // exact value depends on how often the sequence was used.
  EXPECT_EQ(found, "3 1:87d530d3:0 2:3b51eb35:0 new:87d530d3:1");
  ASSERT_EQ(server_->Sql(old_database,
                         "SELECT string_agg(CASE WHEN sitting_id > 2 THEN 'new' ELSE "
                         "sitting_id::text END || '@' || "
                         "byte_offset, ' ' ORDER BY station, byte_offset) FROM sources "
                         "WHERE file LIKE '/tmp/kvalitor-lab/%'",
                         &found),
            "");
  // Three sources for each of two stations, in order of station and then offset. In both, the
  // table at byte 1120 now belongs to the new sitting, while the first A at byte 0 stays with
  // sitting 1.
  EXPECT_EQ(found, "1@0 2@560 new@1120 1@0 2@560 new@1120");
  const auto upgraded = Tool({"analyse", "--db", server_->Uri(old_database)});
  EXPECT_EQ(upgraded.output.substr(upgraded.output.find('\n')),
            analysed.output.substr(analysed.output.find('\n')));
  // The results file holds the same three tables, so the analysis of the file, of the old database
  // and of the upgraded one must agree after the first line.
  const auto files = Tool({"analyse", "kvaler.res"});
  EXPECT_EQ(files.output.substr(files.output.find('\n')),
            analysed.output.substr(analysed.output.find('\n')));
}

// Collects at once take turns; the tables of each are there once.
TEST_F(ResultsPostgresTest, CollectsAtTheSameTimeTakeTurns) {
  constexpr int kOperators = 4;
  for (int k = 0; k < kOperators; ++k) {
    // The ranges 0 to 49, 50 to 99 and so on do not overlap, so any table stored twice could only
    // come from s0.res, which all four operators collect besides their own file.
    WriteBytes(folder_ / ("s" + std::to_string(k) + ".res"),
               kv::testing::ResultsFileBytes(Day(k * 50, 50)));
  }
  std::vector<kv::testing::ProcessResult> runs(kOperators);
  std::vector<std::thread> operators;
  for (int k = 0; k < kOperators; ++k) {
    // Each thread starts a process of its own with its own connection, so the turns are taken
    // between clients of the server and not between threads of one program.
    operators.emplace_back([&, k] {
      runs[k] = Tool(
          {"collect", "s" + std::to_string(k) + ".res", "s0.res", "--db", server_->Uri(database_)});
    });
  }
  for (std::thread& t : operators) t.join();
  for (const auto& run : runs) EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Value("SELECT count(*) FROM sittings"), "200");
  // 4 files of 50 tables give 200 sittings. The number of distinct digests has to be the same, or
  // one table would have been stored twice in place of another that was lost.
  EXPECT_EQ(Value("SELECT count(DISTINCT digest) FROM sittings"), "200");
  EXPECT_EQ(Value("SELECT count(*) FROM answers"), "600");
}

}  // namespace
}  // namespace kv::tools
