/*
 * Checks kvaltool's collect and analyse commands against a real PostgreSQL server. The server is
 * started once for the suite, and each test then creates a database of its own on it, so no test
 * sees another's rows. A test writes results files into its temporary folder, runs the tool as a
 * separate process with a database URI, and looks at the exit code, the printed text and the
 * stored rows. A start-up error is kept as text, and SetUp fails the test with it.
 */
#include "tools/results_postgres.h"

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

#include "tests/support/machine_fixture.h"
#include "tests/support/results_tables.h"
#include "tests/support/station_files.h"
#include "tests/support/station_run.h"
#include "tools/results_database.h"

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
  // Errors end up in failure_, and the object stays fit to destroy at every early return: the
  // destructor stops a process only when pid_ is above 0 and removes a folder only when one was
  // made.
  Server() {
    const std::string bin = Bin();
    if (bin.empty()) {
      failure_ = "PostgreSQL's initdb is not installed (scripts/install-deps)";
      return;
    }
    folder_ = kv::testing::MakeTempFolder();
    std::vector<std::string> as_user;
    if (geteuid() == 0) {
      as_user = {kv::testing::FindProgram("setpriv"), "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
      // initdb and postgres write here as the other user, so the folder has to change hands before
      // either is started.
      if (chown(folder_.c_str(), 65534, 65534) != 0) failure_ = "cannot give " + folder_.string() + " to nobody";
    }
    std::vector<std::string> initdb = as_user;
    initdb.insert(initdb.end(), {bin + "/initdb", "-D", (folder_ / "data").string(), "-U", "kvtest", "-A",
                                 "trust", "-E", "UTF8", "--locale=C", "--no-sync"});
    const auto made = RunProgram(initdb, folder_, {{"HOME", folder_.string()}}, std::chrono::seconds(120));
    if (made.exit_code != 0) {
      failure_ = "initdb failed: " + made.output;
      return;
    }
    std::vector<std::string> postgres = as_user;
    postgres.insert(postgres.end(), {bin + "/postgres", "-D", (folder_ / "data").string(), "-k", folder_.string(),
                                     "-c", "listen_addresses=", "-c", "fsync=off", "-c", "max_connections=40"});
    pid_ = fork();
    if (pid_ == 0) {
      // In a group of its own the server does not get signals meant for the test's group, such as
      // Ctrl-C at a terminal; stopping it is left to the destructor.
      setpgid(0, 0);
      kv::testing::ExecChild(postgres[0], postgres, folder_, {{"HOME", folder_.string()}}, -1);
    }
    // The server accepts connections only some time after the fork, so this polls: up to 300
    // pauses of 100 ms, about 30 s plus the attempts themselves. The call after the loop tells
    // success from running out of tries.
    for (int k = 0; k < 300 && !Ready(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!Ready()) failure_ = "the server did not start on " + folder_.string();
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGINT);  // fast shutdown
      int status = 0;
      // The server uses its data folder until it has ended, so the folder can go only after this
      // wait, which also reaps the child.
      waitpid(pid_, &status, 0);
    }
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  const std::string& failure() const { return failure_; }
  std::string Uri(const std::string& database) const {
    // The host parameter is a path, which libpq takes as the folder of the Unix socket. It is
    // inserted as it is, so it must hold no character with a meaning in a URI.
    return "postgresql:///" + database + "?host=" + folder_.string() + "&user=kvtest";
  }
  // Runs SQL on a database; "" or the error.
  std::string Sql(const std::string& database, const std::string& sql, std::string* value = nullptr) const {
    PGconn* connection = PQconnectdb(("dbname=" + database + " host=" + folder_.string() + " user=kvtest").c_str());
    std::string error;
    if (PQstatus(connection) != CONNECTION_OK) {
      // libpq owns the message text, so it is copied before PQfinish frees it.
      error = PQerrorMessage(connection);
    } else {
      // Several statements in one string run as one transaction, and only the last result comes
      // back. CREATE DATABASE cannot run in a transaction block, so it has to be sent alone.
      PGresult* result = PQexec(connection, sql.c_str());
      const ExecStatusType status = PQresultStatus(result);
      if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) error = PQerrorMessage(connection);
      // With no row, the caller's string keeps what it held.
      if (value && status == PGRES_TUPLES_OK && PQntuples(result) > 0) *value = PQgetvalue(result, 0, 0);
      PQclear(result);
    }
    // Needed after a failed connection too, since the connection object still has to be freed.
    PQfinish(connection);
    return error;
  }

 private:
  static std::string Bin() {
    // Newest first: with 14 and 16 both installed, 16 is used.
    for (int version = 20; version >= 11; --version) {
      const std::string bin = "/usr/lib/postgresql/" + std::to_string(version) + "/bin";
      if (fs::exists(bin + "/initdb")) return bin;
    }
    return "";
  }
  bool Ready() const {
    PGconn* connection = PQconnectdb(("dbname=postgres host=" + folder_.string() + " user=kvtest").c_str());
    const bool ok = PQstatus(connection) == CONNECTION_OK;
    PQfinish(connection);
    return ok;
  }

  fs::path folder_;
  pid_t pid_ = -1;
  std::string failure_;
};

class ResultsPostgresTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new Server(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(server_->failure(), "");
    folder_ = kv::testing::MakeTempFolder();
    // The counter is static because gtest makes a new fixture for each test; the names t1, t2 and
    // so on do not clash on the shared server.
    database_ = "t" + std::to_string(++databases_);
    ASSERT_EQ(server_->Sql("postgres", "CREATE DATABASE " + database_), "");
  }
  void TearDown() override { fs::remove_all(folder_); }

  kv::testing::ProcessResult Tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KV_KVALTOOL_BINARY);
    return RunProgram(arguments, folder_);
  }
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

// Each table depends on k alone, so Day(0, 12) is the start of Day(0, 15), and ranges that do not
// overlap share no personal number. For k = 2 the number is 3, the name ends in -2 and the date is
// 2024-04-12; k % 20 keeps the day between 10 and 29. Each table has three answers.
std::vector<CandidateTable> Day(int first, int count) {
  std::vector<CandidateTable> tables;
  for (int k = first; k < first + count; ++k) {
    tables.push_back(Table(k + 1, "Ученица Ёлкина-" + std::to_string(k), 3, 40 + k, "2024-04-" + std::to_string(10 + k % 20),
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
  run = Tool({"collect", "a.res", "b.res", "--db", uri});
  // a.res brings 12 known tables and b.res the same 12 again, which makes 24; the last three of
  // b.res are new.
  EXPECT_NE(run.output.find("3 sittings added, 24 there already"), std::string::npos) << run.output;
  EXPECT_EQ(Value("SELECT count(*) FROM answers"), "45");
  // A source is kept per file and table: 12 for a.res and 15 for b.res. Collecting a.res again
  // added none, or there would be 39.
  EXPECT_EQ(Value("SELECT count(*) FROM sources"), "27");
  EXPECT_EQ(Value("SELECT sat_on FROM sittings WHERE personal_number = 3"), "2024-04-12");
  EXPECT_EQ(Value("SELECT name FROM sittings WHERE personal_number = 3"), "Ученица Ёлкина-2");
  EXPECT_EQ(Value("SELECT station FROM sources LIMIT 1"), folder_.filename().string());

  std::vector<CandidateTable> stored;
  ASSERT_EQ(ReadDatabase(uri, stored), "");
  // Both sides are encoded the same way, so one comparison covers the fields, the answers and the
  // order of the tables.
  EXPECT_TRUE(kv::testing::ResultsFileBytes(stored) == kv::testing::ResultsFileBytes(Day(0, 15)));
  const auto from_files = Tool({"analyse", "b.res"});
  const auto from_server = Tool({"analyse", "--db", uri});
  ASSERT_EQ(from_server.exit_code, 0) << from_server.output;
  EXPECT_EQ(from_server.output.substr(from_server.output.find('\n')),
            from_files.output.substr(from_files.output.find('\n')));
}

TEST_F(ResultsPostgresTest, ADatabaseOfAnotherKindOrVersionIsLeftAsItWas) {
  WriteBytes(folder_ / "a.res", kv::testing::ResultsFileBytes(Day(0, 2)));
  const struct {
    const char* sql;
    const char* says;
  } cases[] = {
      {"CREATE TABLE pupils (name TEXT)", "a database of another kind"},
      {"DROP TABLE pupils; CREATE TABLE kvalitor_schema (version INTEGER); INSERT INTO kvalitor_schema VALUES (7)",
       "results schema version 7; this kvaltool knows version 1"},
  };
  // The cases share one database and build on each other: the second drops the table that the
  // first one made, so their order matters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    ASSERT_EQ(server_->Sql(database_, c.sql), "");
    const auto run = Tool({"collect", "a.res", "--db", server_->Uri(database_)});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    // Still the one table of the case: the tool has added none of its own before refusing.
    EXPECT_EQ(Value("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "1");
  }
}

TEST_F(ResultsPostgresTest, AnUnreachableServerIsNamedWithoutItsPassword) {
  WriteBytes(folder_ / "a.res", kv::testing::ResultsFileBytes(Day(0, 1)));
  const auto run = Tool({"collect", "a.res", "--db", "postgresql://kvtest:secret@/x?host=" + (folder_ / "none").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("postgresql://kvtest:***@/x?host="), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("cannot connect"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("secret"), std::string::npos) << run.output;
  const auto analyse = Tool({"analyse", "--db", "postgresql:///x?host=" + (folder_ / "none").string()});
  EXPECT_EQ(analyse.exit_code, 1);
}

// Collects at once take turns; the tables of each are there once.
TEST_F(ResultsPostgresTest, CollectsAtTheSameTimeTakeTurns) {
  constexpr int kOperators = 4;
  for (int k = 0; k < kOperators; ++k) {
    WriteBytes(folder_ / ("s" + std::to_string(k) + ".res"), kv::testing::ResultsFileBytes(Day(k * 50, 50)));
  }
  // Sized before the threads start, so each thread writes only its own element and the vector
  // never reallocates under them.
  std::vector<kv::testing::ProcessResult> runs(kOperators);
  std::vector<std::thread> operators;
  for (int k = 0; k < kOperators; ++k) {
    operators.emplace_back([&, k] {
      // Every run also reads s0.res, so all four compete to add the same 50 tables.
      runs[k] = Tool({"collect", "s" + std::to_string(k) + ".res", "s0.res", "--db", server_->Uri(database_)});
    });
  }
  for (std::thread& t : operators) t.join();
  for (const auto& run : runs) EXPECT_EQ(run.exit_code, 0) << run.output;
  // Four files of 50 tables, with personal numbers 1 to 200. s0.res is named five times in all and
  // still counts once; three answers per table make the 600 below.
  EXPECT_EQ(Value("SELECT count(*) FROM sittings"), "200");
  EXPECT_EQ(Value("SELECT count(DISTINCT digest) FROM sittings"), "200");
  EXPECT_EQ(Value("SELECT count(*) FROM answers"), "600");
}

}  // namespace
}  // namespace kv::tools
