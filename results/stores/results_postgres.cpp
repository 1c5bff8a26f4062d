// SPDX-License-Identifier: Apache-2.0
#include "results/stores/results_postgres.h"

#include <libpq-fe.h>

#include <cctype>
#include <functional>
#include <regex>
#include <string_view>
#include <utility>
#include <vector>

#include "common/escaped_text.h"
#include "common/messages.h"

namespace kv::results {

namespace {

// Seconds to reach the server unless the URI says otherwise.
constexpr const char* kConnectTimeout_s = "10";
// The key of the transaction lock that lets collects take turns.
constexpr const char* kCollectLock = "SELECT pg_advisory_xact_lock(5853224618)";

// The rest of the code leans on these constraints: UNIQUE (digest, ordinal) is what
// kMergeSittings' ON CONFLICT names, and UNIQUE (sitting_id, file, byte_offset) lets the same file
// be collected again without doubling its sources. The CHECK on answer holds the very words of
// AnswerWord, so a new word there needs a change here too. A region stands with wrong answers
// alone, and seconds are NULL after a time-out.
constexpr const char* kSchema = R"sql(
CREATE TABLE kvalitor_schema (version INTEGER NOT NULL);
INSERT INTO kvalitor_schema VALUES (2);
CREATE TABLE sittings (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  digest TEXT NOT NULL,
  personal_number INTEGER NOT NULL,
  name TEXT NOT NULL,
  mark INTEGER NOT NULL,
  score INTEGER NOT NULL,
  tasks INTEGER NOT NULL,
  seconds INTEGER NOT NULL,
  sat_on DATE NOT NULL,
  ordinal INTEGER NOT NULL DEFAULT 0,
  UNIQUE (digest, ordinal)
);
CREATE TABLE answers (
  sitting_id BIGINT NOT NULL REFERENCES sittings (id),
  position INTEGER NOT NULL,
  task INTEGER NOT NULL,
  answer TEXT NOT NULL CHECK (answer IN ('correct', 'wrong', 'time out')),
  region INTEGER,
  seconds INTEGER,
  PRIMARY KEY (sitting_id, position)
);
CREATE TABLE sources (
  sitting_id BIGINT NOT NULL REFERENCES sittings (id),
  file TEXT NOT NULL,
  byte_offset BIGINT NOT NULL,
  station TEXT NOT NULL,
  collected_at TIMESTAMPTZ NOT NULL DEFAULT now(),
  UNIQUE (sitting_id, file, byte_offset)
);
CREATE INDEX sittings_by_person ON sittings (personal_number);
)sql";
// Made at version 2, then brought to the current one by kAddLibrary.

// Version 1's sittings, whose digest was unique, as version 2's (the
// ordinal stands last, as in a database made by version 2).
constexpr const char* kOrdinalColumn = R"sql(
ALTER TABLE sittings ADD COLUMN ordinal INTEGER NOT NULL DEFAULT 0;
ALTER TABLE sittings DROP CONSTRAINT sittings_digest_key;
ALTER TABLE sittings ADD UNIQUE (digest, ordinal);
)sql";

// Owns one PGresult and clears it when it goes out of scope; a copy would clear it twice, so
// copying is off. A null result, which libpq gives when memory runs out, counts as failed in Ok()
// and holds no rows.
class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { PQclear(result_); }
  PGresult* get() const { return result_; }
  // PGRES_COPY_IN is not among the good states, so Copy looks at the status itself when it starts.
  bool Ok() const {
    const ExecStatusType status = PQresultStatus(result_);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }
  int Rows() const { return PQntuples(result_); }
  std::string Text(int row, int column) const { return PQgetvalue(result_, row, column); }
  bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
  // A NULL field reads as empty text, on which std::stoi throws, so columns that may be NULL go
  // through IsNull first. Ids and counts are BIGINT and are read with std::stoll instead.
  int Number(int row, int column) const { return std::stoi(Text(row, column)); }

 private:
  PGresult* result_ = nullptr;
};

// One connection and the store's work on it. A collect calls Begin, StoreTables and then Commit or
// Rollback, while ReadAll opens and undoes a transaction of its own, so it does not belong between
// Begin and Commit.
class PostgresResults final : public ResultsStore {
 public:
  PostgresResults(PGconn* connection, std::string shown)
      : connection_(connection), shown_(std::move(shown)) {}
  ~PostgresResults() override { PQfinish(connection_); }

  std::string Begin(SchemaUpgrade& upgrade) override;
  std::string StoreTables(const std::vector<CollectedTable>& tables,
                          const std::vector<int>& ordinals, std::size_t& added) override;
  // PostgreSQL answers the COMMIT of a transaction in which a statement failed with a rollback
  // that still counts as a completed command, so "" here means stored only if StoreTables gave no
  // error. StoreAll calls Rollback in that case.
  std::string Commit() override { return Run("COMMIT"); }
  void Rollback() override { Result(PQexec(connection_, "ROLLBACK")); }
  std::string ReadAll(std::vector<CandidateTable>& sittings,
                      std::vector<SittingOrigin>& origins) override;

 private:
  // The message is that of the connection's last command, so it has to be fetched before another
  // one runs, a ROLLBACK included.
  std::string Error() const {
    std::string message = PQerrorMessage(connection_);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
      message.pop_back();
    return shown_ + ": " + message;
  }
  // The text may hold several statements separated by semicolons: PQexec stops at the first that
  // fails and returns the last result it got, so one check covers them all.
  std::string Run(const char* sql) {
    const Result result(PQexec(connection_, sql));
    return result.Ok() ? "" : Error();
  }
  // As SqliteResults::CheckSchema.
  std::string CheckSchema(long long& version);
  // A database of version 1 made version 2 inside the open transaction.
  std::string Upgrade(SchemaUpgrade& upgrade);
  // COPY ... FROM STDIN of the rows (COPY's text format) that `rows`
  // appends to a block, a block a call, until it returns false; "" or why
  // not.
  std::string Copy(const char* sql, const std::function<bool(std::string&)>& rows);

  PGconn* connection_ = nullptr;
  std::string shown_;
};

// Version 0 with "" means a schema without tables, which Begin fills and ReadAll reads as no
// sittings. Tables without kvalitor_schema among them are refused, so a collect does not add its
// tables to somebody else's database. Only the connection's current schema is looked at.
std::string PostgresResults::CheckSchema(long long& version) {
  version = 0;
  const Result tables(PQexec(connection_,
                             "SELECT count(*), count(*) FILTER (WHERE tablename = "
                             "'kvalitor_schema') FROM pg_catalog.pg_tables WHERE schemaname = "
                             "current_schema()"));
  if (!tables.Ok() || tables.Rows() != 1) return Error();
  if (tables.Number(0, 0) == 0) return "";
  if (tables.Number(0, 1) == 0) {
    return text::TrFormat(
        "{1}: a database of another kind (it holds tables, but not the station's results)",
        {shown_});
  }
  const Result read_version(PQexec(connection_, "SELECT version FROM kvalitor_schema"));
  if (!read_version.Ok() || read_version.Rows() < 1 || read_version.IsNull(0, 0))
    return text::TrFormat("{1}: its results schema has no version", {shown_});
  version = std::stoll(read_version.Text(0, 0));
  return RefusedVersion(shown_, version);
}

// Only the step from version 1 to 2; Begin runs kAddLibrary after it, ReadAll does not. The new
// column gives the old sittings ordinal 0, so the rows above 0 counted at the end are those that
// kTellTwinsApart set apart.
std::string PostgresResults::Upgrade(SchemaUpgrade& upgrade) {
  std::string error = Run(kOrdinalColumn);
  if (error.empty()) error = Run(kTellTwinsApart);
  if (!error.empty()) return error;
  const Result count(PQexec(connection_, "SELECT count(*) FROM sittings WHERE ordinal > 0"));
  if (!count.Ok() || count.Rows() != 1) return Error();
  upgrade.from_version = 1;
  upgrade.told_apart = static_cast<std::size_t>(std::stoll(count.Text(0, 0)));
  return "";
}

// The lock comes before CheckSchema, or two collects could both find an empty database and both
// create the tables. It belongs to the transaction and goes with its commit or rollback. By
// version: 0 gets kSchema and kAddLibrary, 1 gets Upgrade and kAddLibrary, 2 gets kAddLibrary, the
// current one nothing. On an error the transaction is already rolled back here, so the caller need
// not do it.
std::string PostgresResults::Begin(SchemaUpgrade& upgrade) {
  upgrade = {};
  std::string error = Run("BEGIN");
  if (error.empty()) error = Run(kCollectLock);
  long long version = 0;
  if (error.empty()) error = CheckSchema(version);
  // `version` stays 0 and `upgrade` empty after this, so a new database skips both steps below and
  // is not reported as upgraded.
  if (error.empty() && version == 0) error = Run((std::string(kSchema) + kAddLibrary).c_str());
  if (error.empty() && version == 1) error = Upgrade(upgrade);
  if (error.empty() && version > 0 && version < kResultsSchemaVersion) {
    error = Run(kAddLibrary);
    upgrade.from_version = version;
  }
  if (!error.empty()) Rollback();
  return error;
}

namespace {

// The tables taken in by COPY, then merged into the schema's tables by a
// few statements, and the new sittings' answers copied straight into
// theirs: far faster than a statement per table.
constexpr const char* kIncoming = R"sql(
CREATE TEMP TABLE incoming (k BIGINT, digest TEXT, ordinal INTEGER, personal_number INTEGER, name TEXT,
  mark INTEGER, score INTEGER, tasks INTEGER, seconds INTEGER, sat_on DATE, library TEXT, file TEXT,
  byte_offset BIGINT, station TEXT) ON COMMIT DROP;
)sql";

// A table found several times counts once, as its first finding; new
// sittings get their ids in the order collected.
constexpr const char* kMergeSittings[] = {
    R"sql(ANALYZE incoming)sql",
    R"sql(CREATE TEMP TABLE firsts ON COMMIT DROP AS
  SELECT * FROM (SELECT *, row_number() OVER (PARTITION BY digest, ordinal ORDER BY k) AS nth FROM incoming) AS i
  WHERE nth = 1)sql",
    R"sql(ANALYZE firsts)sql",
    R"sql(CREATE TEMP TABLE added (id BIGINT, digest TEXT, ordinal INTEGER) ON COMMIT DROP)sql",
    R"sql(WITH new AS (
  INSERT INTO sittings (digest, ordinal, personal_number, name, mark, score, tasks, seconds, sat_on, library)
    SELECT digest, ordinal, personal_number, name, mark, score, tasks, seconds, sat_on, library FROM firsts
    ORDER BY k
  ON CONFLICT (digest, ordinal) DO NOTHING RETURNING id, digest, ordinal)
INSERT INTO added SELECT * FROM new)sql",
    R"sql(ANALYZE added)sql",
};
// Each new sitting's id by the place of its table among those collected.
constexpr const char* kAddedIds =
    "SELECT f.k, a.id FROM added AS a JOIN firsts AS f USING (digest, ordinal)";
// The library is filled in for sittings stored earlier without one; a library already there is
// kept. The sources come from incoming, not from firsts, so a table found in three files gets
// three source rows on its one sitting, whether that sitting is new or known.
constexpr const char* kMergeSources[] = {
    R"sql(UPDATE sittings SET library = f.library FROM firsts AS f
  WHERE sittings.digest = f.digest AND sittings.ordinal = f.ordinal AND sittings.library IS NULL
    AND f.library IS NOT NULL)sql",
    R"sql(INSERT INTO sources (sitting_id, file, byte_offset, station)
  SELECT s.id, i.file, i.byte_offset, i.station FROM incoming AS i JOIN sittings AS s USING (digest, ordinal)
  ORDER BY i.k
  ON CONFLICT DO NOTHING)sql",
};

// A large batch of answers is checked against the sittings at once, the
// foreign key taken off and put back (which checks every answer in one
// join) rather than row by row; where the collecting role may not alter
// the table, row by row it is.
constexpr std::size_t kBulkAnswers = 50000;
// The key is looked up by its kind, as its name is the server's choice and may have been changed.
constexpr const char* kAnswersKey =
    "SELECT conname FROM pg_constraint WHERE conrelid = 'answers'::regclass AND contype = 'f'";

// The size is tested before a table is appended, so a block may outgrow these 262144 bytes by the
// rows of one table.
constexpr std::size_t kCopyBlockBytes = std::size_t{1} << 18;

// A field of COPY's text format.
void CopyField(std::string& row, std::string_view text) {
  // A tab ends a field, a line feed ends a row and a backslash starts an escape, so a raw one
  // would shift or split the row. Doubling the backslash also keeps a name typed as \N from
  // turning into NULL: it is sent as \\N. Going byte by byte is sound for UTF-8, whose multi-byte
  // characters contain no ASCII bytes.
  for (const char c : text) {
    switch (c) {
      case '\\':
        row += "\\\\";
        break;
      case '\t':
        row += "\\t";
        break;
      case '\n':
        row += "\\n";
        break;
      case '\r':
        row += "\\r";
        break;
      default:
        row += c;
    }
  }
}

}  // namespace

// Once the COPY has started, the connection takes nothing but its data until PQputCopyEnd, so a
// failure on the way leaves the loop and still goes through the end below instead of returning at
// once.
std::string PostgresResults::Copy(const char* sql, const std::function<bool(std::string&)>& rows) {
  {
    const Result started(PQexec(connection_, sql));
    if (PQresultStatus(started.get()) != PGRES_COPY_IN) return Error();
  }
  // The rows come in blocks, each sent as it fills.
  std::string block;
  bool sent = true;
  // `more` is looked at only after the block is sent, so the last block, for which `rows` returns
  // false, still goes out. An empty block is passed over: it happens when the remaining tables
  // have no new answers.
  for (bool more = true; more && sent;) {
    block.clear();
    more = rows(block);
    if (!block.empty() &&
        PQputCopyData(connection_, block.data(), static_cast<int>(block.size())) != 1) {
      sent = false;
    }
  }
  // A text in place of nullptr makes the server fail the COPY, so rows sent before the break are
  // not kept.
  if (PQputCopyEnd(connection_, sent ? nullptr : "not sent") != 1) return Error();
  std::string error;
  // The results are read until null, which frees the connection for the next command. A row the
  // server cannot take, such as one with an impossible date, is reported here; the first error is
  // the one kept.
  while (PGresult* result = PQgetResult(connection_)) {
    const Result finished(result);
    if (!finished.Ok() && error.empty()) error = Error();
  }
  return sent ? error : (error.empty() ? Error() : error);
}

// The tables go to incoming, their first findings to firsts, the sittings really inserted to
// added; then follow the answers of the new sittings and the sources of them all. It needs the
// transaction of Begin, as the temporary tables are dropped at commit, and can run once in it,
// since incoming would exist the second time. `ordinals` has one entry for each table. After an
// error the later steps are skipped and the caller rolls back.
std::string PostgresResults::StoreTables(const std::vector<CollectedTable>& tables,
                                         const std::vector<int>& ordinals, std::size_t& added) {
  added = 0;
  if (tables.empty()) return "";
  if (std::string error = Run(kIncoming); !error.empty()) return error;
  // Shared with the callback, so each block goes on where the last one stopped. The same number is
  // stored as column k and later leads from a new sitting back to its table.
  std::size_t k = 0;
  std::string error = Copy("COPY incoming FROM STDIN", [&](std::string& block) {
    for (; k < tables.size() && block.size() < kCopyBlockBytes; ++k) {
      const CollectedTable& collected = tables[k];
      const CandidateTable& table = collected.table;
      // The digest, and the library below, go in without CopyField, so they must not hold tabs,
      // line breaks or backslashes.
      block += std::to_string(k) + '\t' + collected.digest + '\t' + std::to_string(ordinals[k]) +
               '\t' + std::to_string(table.personal_number) + '\t';
      CopyField(block, table.name);
      // The mark is a digit character, which the INTEGER column reads as its number. An empty
      // library is sent as NULL, because the first statement of kMergeSources fills in only where
      // it finds NULL.
      block += '\t' + std::string(1, table.mark) + '\t' + std::to_string(table.score) + '\t' +
               std::to_string(table.tasks) + '\t' + std::to_string(table.seconds) + '\t' +
               table.date + '\t' +
               (collected.library.empty() ? std::string("\\N") : collected.library) + '\t';
      CopyField(block, collected.file);
      block += '\t' + std::to_string(table.offset) + '\t';
      CopyField(block, collected.station);
      block += '\n';
    }
    return k < tables.size();
  });
  for (const char* statement : kMergeSittings) {
    if (error.empty()) error = Run(statement);
  }
  std::size_t answers = 0;
  // Tables the database already knows count too, so a large batch collected again also takes the
  // key off, although it may add no answers.
  for (const CollectedTable& table : tables) answers += table.table.cells.size();
  std::string key;  // the foreign key taken off, to be put back
  if (error.empty() && answers >= kBulkAnswers) {
    const Result keys(PQexec(connection_, kAnswersKey));
    // A failed statement spoils the whole PostgreSQL transaction until it is rolled back to a
    // savepoint, so the savepoint has to come before the ALTER. If the ALTER is refused, the
    // rollback makes the transaction usable again and the empty `key` tells the code below that
    // there is nothing to put back.
    if (keys.Ok() && keys.Rows() == 1 && Run("SAVEPOINT answers_key").empty()) {
      key = keys.Text(0, 0);
      // Quoted as an SQL identifier, with inner quotes doubled: a"b becomes "a""b". Both ALTER
      // statements use this form.
      std::string quoted = "\"";
      for (const char c : key) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      key = quoted + "\"";
      if (!Run(("ALTER TABLE answers DROP CONSTRAINT " + key).c_str()).empty()) {
        key.clear();
        error = Run("ROLLBACK TO SAVEPOINT answers_key");
      }
    }
  }
  // -1 stays for a table that was known or is a repeat within the batch. With tables 0 and 2 alike
  // and new, and table 1 known, one row comes back, for k = 0, and the ids are {id, -1, -1}.
  std::vector<long long> ids(tables.size(), -1);  // of the new sittings
  if (error.empty()) {
    const Result found(PQexec(connection_, kAddedIds));
    if (!found.Ok()) error = Error();
    for (int row = 0; error.empty() && row < found.Rows(); ++row) {
      const auto at = static_cast<std::size_t>(std::stoll(found.Text(row, 0)));
      if (at < ids.size()) ids[at] = std::stoll(found.Text(row, 1));
    }
  }
  if (error.empty()) {
    // The first COPY left k at tables.size(); without the reset no answers would be sent.
    k = 0;
    error = Copy("COPY answers (sitting_id, position, task, answer, region, seconds) FROM STDIN",
                 [&](std::string& block) {
                   for (; k < tables.size() && block.size() < kCopyBlockBytes; ++k) {
                     // A known sitting has its answers from the collect that added it, and a
                     // repeat gets them through its first finding.
                     if (ids[k] < 0) continue;
                     const std::string id = std::to_string(ids[k]);
                     const std::vector<TaskCell>& cells = tables[k].table.cells;
                     // The position is the cell's place in its table, from 0, and restores the
                     // order in ReadAll. The -1 of a missing region or time is written as NULL.
                     // For sitting 7, a first cell with task 12 answered correctly in 25 seconds
                     // gives the fields 7, 0, 12, correct, \N, 25.
                     for (std::size_t p = 0; p < cells.size(); ++p) {
                       const TaskCell& cell = cells[p];
                       block += id + '\t' + std::to_string(p) + '\t' +
                                std::to_string(cell.task_number) + '\t' + AnswerWord(cell.answer) +
                                '\t' +
                                (cell.answer == Answer::Wrong ? std::to_string(cell.region)
                                                              : std::string("\\N")) +
                                '\t' +
                                (cell.answer != Answer::TimeOut ? std::to_string(cell.seconds)
                                                                : std::string("\\N")) +
                                '\n';
                     }
                   }
                   return k < tables.size();
                 });
  }
  // Adding the key checks the answers already in the table. If that fails, the caller's rollback
  // also undoes the DROP, so the database keeps its key.
  if (error.empty() && !key.empty()) {
    error = Run(("ALTER TABLE answers ADD CONSTRAINT " + key +
                 " FOREIGN KEY (sitting_id) REFERENCES sittings (id)")
                    .c_str());
  }
  for (const char* statement : kMergeSources) {
    if (error.empty()) error = Run(statement);
  }
  if (!error.empty()) return error;
  // Counts sittings, not tables: of five tables, two alike and one of the others known, firsts
  // holds four and added three, and StoreAll reports the other two as known.
  const Result count(PQexec(connection_, "SELECT count(*) FROM added"));
  if (!count.Ok() || count.Rows() != 1) return Error();
  added = static_cast<std::size_t>(std::stoll(count.Text(0, 0)));
  return "";
}

// The three SELECTs need one snapshot, which REPEATABLE READ gives; otherwise a collect that
// commits between them could add answers or sources to sittings not in the list. Both vectors must
// come in empty, as their entries are reached below by the index in `ids`.
std::string PostgresResults::ReadAll(std::vector<CandidateTable>& sittings,
                                     std::vector<SittingOrigin>& origins) {
  // A database of version 1 is upgraded inside the transaction, which is
  // undone at the end.
  long long version = 0;
  std::string error = Run("BEGIN ISOLATION LEVEL REPEATABLE READ");
  if (error.empty()) error = CheckSchema(version);
  if (error.empty() && version == 1) {
    SchemaUpgrade upgrade;
    error = Upgrade(upgrade);
    if (!error.empty()) error = UnreadableVersionOne(shown_, error);
  }
  if (!error.empty() || version == 0) {
    Rollback();
    return error;
  }
  // `version` is still 1 after Upgrade, which adds no library column, so NULL stands in its place
  // and column 8 exists either way. The order by id is what the two merges below depend on.
  const std::string columns = std::string(
                                  "SELECT id, personal_number, name, mark, score, tasks, "
                                  "seconds, to_char(sat_on, 'YYYY-MM-DD'), ") +
                              (version >= 3 ? "library" : "NULL") + " FROM sittings ORDER BY id";
  const Result read_sittings(PQexec(connection_, columns.c_str()));
  const Result read_sources(
      PQexec(connection_, "SELECT sitting_id, station FROM sources ORDER BY sitting_id"));
  const Result read_answers(PQexec(connection_,
                                   "SELECT sitting_id, task, answer, region, seconds FROM "
                                   "answers ORDER BY sitting_id, position"));
  if (!read_sittings.Ok() || !read_answers.Ok() || !read_sources.Ok()) {
    // Fetched before the Rollback, which would replace the connection's message.
    error = Error();
    Rollback();
    return error;
  }
  std::vector<long long> ids;
  for (int row = 0; row < read_sittings.Rows(); ++row) {
    CandidateTable table;
    ids.push_back(std::stoll(read_sittings.Text(row, 0)));
    table.personal_number = read_sittings.Number(row, 1);
    table.name = read_sittings.Text(row, 2);
    table.mark = static_cast<char>('0' + read_sittings.Number(row, 3));
    table.score = read_sittings.Number(row, 4);
    table.tasks = read_sittings.Number(row, 5);
    table.seconds = read_sittings.Number(row, 6);
    table.date = read_sittings.Text(row, 7);
    sittings.push_back(std::move(table));
    origins.push_back({read_sittings.IsNull(row, 8) ? "" : read_sittings.Text(row, 8), {}});
  }
  // Both lists rise by id, so one pass joins them and `at` does not go back. With ids {3, 5, 8}
  // and sources for 3, 3 and 8, the first entry gets two stations, the second none and the third
  // one.
  for (std::size_t at = 0, row = 0; row < static_cast<std::size_t>(read_sources.Rows()); ++row) {
    const long long id = std::stoll(read_sources.Text(static_cast<int>(row), 0));
    while (at < ids.size() && ids[at] < id) ++at;
    if (at < ids.size() && ids[at] == id)
      origins[at].stations.push_back(read_sources.Text(static_cast<int>(row), 1));
  }
  std::size_t at = 0;  // ids rise, as the answers' sitting ids do
  for (int row = 0; row < read_answers.Rows(); ++row) {
    const long long id = std::stoll(read_answers.Text(row, 0));
    while (at < ids.size() && ids[at] < id) ++at;
    if (at == ids.size() || ids[at] != id) continue;
    TaskCell cell;
    cell.task_number = read_answers.Number(row, 1);
    cell.answer = AnswerOfWord(read_answers.Text(row, 2));
    // NULL turns back into -1, the value TaskCell has for none.
    cell.region = read_answers.IsNull(row, 3) ? -1 : read_answers.Number(row, 3);
    cell.seconds = read_answers.IsNull(row, 4) ? -1 : read_answers.Number(row, 4);
    sittings[at].cells.push_back(cell);
  }
  // The results are already in the client's memory, so undoing the transaction, and with it an
  // upgrade from version 1, loses nothing that was read.
  Rollback();
  return "";
}

// The options a connection string gives, as libpq reads them; `read`
// false when it cannot.
struct ConnectionOptions {
  bool read = false;
  std::vector<std::pair<std::string, std::string>> options;
  // An option that is absent and one given empty both read as "".
  std::string Value(std::string_view keyword) const {
    for (const auto& [key, value] : options) {
      if (key == keyword) return value;
    }
    return "";
  }
};

ConnectionOptions ParseConnection(const std::string& target) {
  // libpq knows its URI schemes in lower case only.
  std::string text = target;
  static const std::regex scheme("^postgres(ql)?://", std::regex::icase);
  std::smatch found;
  if (std::regex_search(text, found, scheme)) {
    // Only the scheme is lowered, as user, password and database names behind it may depend on
    // case.
    for (std::size_t k = 0; k < static_cast<std::size_t>(found.length(0)); ++k) {
      text[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
    }
  }
  ConnectionOptions parsed;
  char* failure = nullptr;
  PQconninfoOption* options = PQconninfoParse(text.c_str(), &failure);
  // libpq's message is dropped unread, and `read` stays false to tell the callers.
  PQfreemem(failure);
  if (options == nullptr) return parsed;
  parsed.read = true;
  for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (option->val != nullptr) parsed.options.emplace_back(option->keyword, option->val);
  }
  PQconninfoFree(options);
  return parsed;
}

}  // namespace

// A URI scheme, or a word followed by an equals sign, decides it. host=db is a connection string
// and results.db a file; a=b.db is taken for a connection string too, but ./a=b.db is not, as it
// starts with a dot.
bool NamesPostgres(const std::string& target) {
  static const std::regex postgres(R"(^(postgres(ql)?://|\s*[A-Za-z_]+\s*=))", std::regex::icase);
  return std::regex_search(target, postgres);
}

std::string RefusedPostgres(const std::string& target) {
  static const std::regex scheme("^postgres(ql)?://", std::regex::icase);
  std::smatch found;
  if (std::regex_search(target, found, scheme)) {
    // libpq ends the user's part at the first @ and the host at the first
    // /, so a password that holds either would be read as host, port or
    // database, and shown.
    const std::string rest = found.suffix().str();
    const std::string before_query = rest.substr(0, rest.find('?'));
    // In u:a/b@h the slash at 3 stands before the @ at 5, so the URI is refused; u:a@b@h is
    // refused for its second @. Without a slash find gives npos, which is not below `at`, and
    // u:a@h passes.
    const std::size_t at = before_query.find('@');
    if (at != std::string::npos &&
        (before_query.find('@', at + 1) != std::string::npos || before_query.find('/') < at)) {
      return text::Tr(
          "--db: this postgresql:// URI has an @ where none belongs (in a password, / is written "
          "%2F, @ %40 and ? %3F); it is not shown, as it may hold a password");
    }
  }
  if (!ParseConnection(target).read) {
    // libpq's own message repeats the text, and with it a password.
    return text::Tr(
        "--db: libpq cannot read this PostgreSQL connection string (it is not shown, as it may "
        "hold a password); an SQLite file whose name looks like one is given as ./NAME");
  }
  return "";
}

// Shows the database, host and port, and the user where no database is named, since libpq then
// takes the user's name for it. A target that RefusedPostgres turns down gets a fixed phrase
// instead. PQconndefaults may return null, in which case what the string leaves out stays empty.
std::string ShownPostgres(const std::string& target) {
  const ConnectionOptions options = ParseConnection(target);
  if (!options.read || !RefusedPostgres(target).empty()) {
    return text::Tr("the PostgreSQL database given with --db");
  }
  // What the text leaves out, as libpq takes it: the environment's
  // PGHOST, PGPORT, ... or its defaults.
  PQconninfoOption* defaults = PQconndefaults();
  const auto value = [&](const char* key) {
    std::string found = options.Value(key);
    for (PQconninfoOption* option = defaults;
         found.empty() && option != nullptr && option->keyword != nullptr; ++option) {
      if (option->val != nullptr && std::string_view(option->keyword) == key) found = option->val;
    }
    return found;
  };
  std::string host = value("host");
  if (host.empty()) host = value("hostaddr");
  if (host.empty()) host = text::Tr("the local socket");
  std::string database = value("dbname");
  if (database.empty()) database = value("user");
  // A name that is itself written as a connection string is not shown.
  if (database.find('=') != std::string::npos || database.find("://") != std::string::npos) {
    database = "?";
  }
  const std::string port = value("port");
  PQconninfoFree(defaults);
  return text::TrFormat("PostgreSQL database {1} on {2} port {3}",
                        {common::EscapeControls(database), common::EscapeControls(host),
                         common::EscapeControls(port)});
}

// Returns a store on an open connection, or null with the reason in `error`. The arrays hold
// pointers into the strings of `options`, which therefore has to live until PQconnectdbParams
// returns.
std::unique_ptr<ResultsStore> OpenPostgresResults(const std::string& target, std::string& error) {
  error = RefusedPostgres(target);
  if (!error.empty()) return nullptr;
  const ConnectionOptions options = ParseConnection(target);
  const std::string shown = ShownPostgres(target);
  std::vector<const char*> keywords, values;
  for (const auto& [keyword, value] : options.options) {
    keywords.push_back(keyword.c_str());
    values.push_back(value.c_str());
  }
  // Only the connection string is asked, so these 10 seconds also go before a PGCONNECT_TIMEOUT in
  // the environment.
  if (options.Value("connect_timeout").empty()) {
    keywords.push_back("connect_timeout");
    values.push_back(kConnectTimeout_s);
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  // The final 0 has libpq take dbname as a plain name and not expand it as a connection string.
  PGconn* connection = PQconnectdbParams(keywords.data(), values.data(), 0);
  // A failed connection is still an object that has to be closed, and its message is copied before
  // that. PQfinish accepts null.
  if (connection == nullptr || PQstatus(connection) != CONNECTION_OK) {
    std::string message =
        connection != nullptr ? PQerrorMessage(connection) : text::Tr("out of memory");
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
      message.pop_back();
    error = text::TrFormat("{1}: cannot connect: {2}", {shown, message});
    PQfinish(connection);
    return nullptr;
  }
  // Names are kept as UTF-8 in CandidateTable; with this set, the server converts between that and
  // the database's own encoding in both directions.
  if (PQsetClientEncoding(connection, "UTF8") != 0) {
    error = text::TrFormat("{1}: the server does not speak UTF-8", {shown});
    PQfinish(connection);
    return nullptr;
  }
  // Notices ("relation exists") are not for the operator.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  // From here the store owns the connection and closes it in its destructor.
  return std::make_unique<PostgresResults>(connection, shown);
}

}  // namespace kv::results
