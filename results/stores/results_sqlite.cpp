// SPDX-License-Identifier: Apache-2.0
#include "results/stores/results_sqlite.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string_view>
#include <unordered_map>

#include "common/messages.h"

namespace kv::results {

namespace {

// How long a collect waits for another one to finish before it gives up.
constexpr int kBusyTimeout_ms = 30000;
// Pages kept in memory (negative: KiB), so a collect of many tables
// writes each page once.
constexpr const char* kCacheSize = "PRAGMA cache_size = -65536";

// Version 2's sittings table under the name given.
std::string SittingsTable(const std::string& name) {
  // Begin makes `sittings` from this text and Upgrade makes `sittings_v2`, so the two paths cannot
  // drift apart. UNIQUE (digest, ordinal) is what lets Store's INSERT OR IGNORE recognise a
  // sitting already held. The text ends in a semicolon, so more SQL can follow it directly.
  return "CREATE TABLE " + name + R"sql( (
  id INTEGER PRIMARY KEY,
  digest TEXT NOT NULL,
  ordinal INTEGER NOT NULL DEFAULT 0,
  personal_number INTEGER NOT NULL,
  name TEXT NOT NULL,
  mark INTEGER NOT NULL,
  score INTEGER NOT NULL,
  tasks INTEGER NOT NULL,
  seconds INTEGER NOT NULL,
  sat_on TEXT NOT NULL,
  UNIQUE (digest, ordinal)
);
)sql";
}
// Without a closing semicolon: Begin adds one before the SQL that follows, while Upgrade runs it
// last. Upgrade has to make the index again because dropping the old table drops its indexes too.
constexpr const char* kSittingsIndex =
    "CREATE INDEX sittings_by_person ON sittings (personal_number)";

// The NULLs allowed in `region` and `seconds` stand for values an answer does not have. UNIQUE on
// `sources` keeps one row for a table found again at the same place in the same file.
constexpr const char* kSchema = R"sql(
CREATE TABLE kvalitor_schema (version INTEGER NOT NULL);
INSERT INTO kvalitor_schema VALUES (2);
CREATE TABLE answers (
  sitting_id INTEGER NOT NULL REFERENCES sittings (id),
  position INTEGER NOT NULL,
  task INTEGER NOT NULL,
  answer TEXT NOT NULL,
  region INTEGER,
  seconds INTEGER
);
CREATE INDEX answers_by_sitting ON answers (sitting_id, position);
CREATE TABLE sources (
  sitting_id INTEGER NOT NULL REFERENCES sittings (id),
  file TEXT NOT NULL,
  byte_offset INTEGER NOT NULL,
  station TEXT NOT NULL,
  collected_at TEXT NOT NULL,
  UNIQUE (sitting_id, file, byte_offset)
);
)sql";
// Made at version 2, then brought to the current one by kAddLibrary.

// Version 1's sittings table, whose digest was unique, rebuilt as version
// 2's, as SQLite cannot drop a constraint: foreign keys are not enforced,
// and the references of the other tables name `sittings`, which is there
// again once the copy is renamed.
constexpr const char* kRebuildSittings = R"sql(
INSERT INTO sittings_v2 (id, digest, ordinal, personal_number, name, mark, score, tasks, seconds,
                         sat_on)
  SELECT id, digest, 0, personal_number, name, mark, score, tasks, seconds, sat_on FROM sittings
  ORDER BY id;
DROP TABLE sittings;
ALTER TABLE sittings_v2 RENAME TO sittings;
)sql";

// Owns one prepared statement and finalizes it; copying is forbidden because two owners would
// finalize it twice. Bound parameters count from 1, while the columns read through get() count
// from 0.
class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(statement_); }

  // May be called again on the same object: the earlier statement is finalized first, and
  // finalizing nullptr does nothing. After a failure get() returns nullptr, which ReadAll tests
  // for.
  bool Prepare(sqlite3* db, const char* sql) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    return sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) == SQLITE_OK;
  }
  sqlite3_stmt* get() const { return statement_; }
  // SQLite keeps its own copy: the text may be a temporary.
  void Text(int column, const std::string& text) {
    sqlite3_bind_text(statement_, column, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  // A text that outlives the statement's use of it.
  void Literal(int column, const char* text) {
    // Only the pointer is kept, so the text must stay valid until Reset clears the bindings.
    sqlite3_bind_text(statement_, column, text, -1, SQLITE_STATIC);
  }
  void Integer(int column, long long value) { sqlite3_bind_int64(statement_, column, value); }
  void Null(int column) { sqlite3_bind_null(statement_, column); }
  int Step() { return sqlite3_step(statement_); }
  // Clearing matters as much as resetting: SQLite keeps bindings across a reset, and Store leaves
  // parameters unbound to mean NULL. Without it, an earlier table's region or seconds would be
  // written again.
  void Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// Gives 20 characters, such as 2024-03-05T07:08:09Z, which fit the buffer; in this form the order
// of the texts is the order of the times.
std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// A collect runs Begin, then StoreTables, then Commit or Rollback; StoreTables needs the
// statements that Begin prepares. ReadAll opens and ends a transaction of its own, so it cannot
// run inside a collect, as SQLite does not nest BEGIN.
class SqliteResults final : public ResultsStore {
 public:
  SqliteResults(sqlite3* db, std::string shown) : db_(db), path_(std::move(shown)) {}
  // The body runs before the members are destroyed, so prepared statements still exist here.
  // sqlite3_close_v2 allows that and frees the connection once the last of them is finalized;
  // plain sqlite3_close would refuse.
  ~SqliteResults() override { sqlite3_close_v2(db_); }

  std::string Begin(SchemaUpgrade& upgrade) override;
  std::string StoreTables(const std::vector<CollectedTable>& tables,
                          const std::vector<int>& ordinals, std::size_t& added) override {
    // `ordinals` runs parallel to `tables` and must be at least as long. The first failure stops
    // the loop with the transaction still open and the earlier tables in it, so the caller has to
    // roll back. Of three tables with one already held, `added` ends at 2.
    added = 0;
    for (std::size_t k = 0; k < tables.size(); ++k) {
      bool new_sitting = false;
      if (std::string error = Store(tables[k], ordinals[k], new_sitting); !error.empty())
        return error;
      added += new_sitting ? 1 : 0;
    }
    return "";
  }
  std::string Commit() override {
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return Error();
    return "";
  }
  // The result is ignored on purpose: after some errors SQLite has already rolled back by itself,
  // and ROLLBACK then merely reports that no transaction is open.
  void Rollback() override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
  std::string ReadAll(std::vector<CandidateTable>& sittings,
                      std::vector<SittingOrigin>& origins) override;

 private:
  // Describes the connection's latest failure, so it must be called before another SQLite call
  // replaces the message; that is why callers save it before Rollback.
  std::string Error() const { return path_ + ": " + sqlite3_errmsg(db_); }
  // One table as the sitting (digest, ordinal); `added` says whether the
  // sitting is new.
  std::string Store(const CollectedTable& table, int ordinal, bool& added);
  // "" when the database holds a schema this kvaltool reads (`version`
  // then says which) or no table at all (`version` 0); else what it is
  // instead.
  std::string CheckSchema(long long& version);
  // A database of version 1 made version 2 inside the open transaction.
  std::string Upgrade(SchemaUpgrade& upgrade);
  // Runs statements; false with the error in `error`.
  bool Run(const std::string& sql, std::string& error) {
    // Runs the statements in turn and stops at the first failure, leaving the earlier ones done,
    // so schema changes need an open transaction around them. `error` is left alone on success, so
    // a caller may test it instead of the result.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    error = Error();
    return false;
  }

  sqlite3* db_ = nullptr;
  std::string path_;  // as messages show it
  // Set once in Begin, so all sources of one collect carry the same time.
  std::string collected_at_;
  // The answers of a sitting inserted by one statement, prepared once for
  // each number of answers; nullptr when it cannot be prepared.
  Statement* InsertAnswers(std::size_t count);

  Statement insert_sitting_, find_sitting_, insert_source_, set_library_;
  std::map<std::size_t, std::unique_ptr<Statement>> insert_answers_;
};

// Runs outside a transaction as well as inside one, and changes nothing. An answer got outside may
// be out of date at once, so Begin and ReadAll ask again when they hold the write lock.
std::string SqliteResults::CheckSchema(long long& version) {
  version = 0;
  Statement tables;
  if (!tables.Prepare(db_, "SELECT name FROM sqlite_schema WHERE type = 'table'")) return Error();
  bool ours = false;
  int count = 0;
  for (int step = tables.Step(); step != SQLITE_DONE; step = tables.Step()) {
    if (step != SQLITE_ROW) return Error();
    ++count;
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0));
    if (name != nullptr && std::string(name) == "kvalitor_schema") ours = true;
  }
  // A new or empty file: version 0 with no error tells Begin to make the schema and ReadAll that
  // there is nothing to read.
  if (count == 0) return "";
  if (!ours) {
    return text::TrFormat(
        "{1}: a database of another kind (it holds tables, but not the station's results)",
        {path_});
  }
  // A version table without a row steps to SQLITE_DONE, not SQLITE_ROW, and is refused here as
  // well.
  Statement read_version;
  if (!read_version.Prepare(db_, "SELECT version FROM kvalitor_schema") ||
      read_version.Step() != SQLITE_ROW) {
    return text::TrFormat("{1}: its results schema has no version", {path_});
  }
  version = sqlite3_column_int64(read_version.get(), 0);
  return RefusedVersion(path_, version);
}

// Must run inside a transaction, since it drops the old table midway. The version 3 column is not
// added here: Begin does that afterwards, and ReadAll does without it.
std::string SqliteResults::Upgrade(SchemaUpgrade& upgrade) {
  std::string error;
  if (!Run(SittingsTable("sittings_v2") + kRebuildSittings + kSittingsIndex, error) ||
      !Run(kTellTwinsApart, error)) {
    return error;
  }
  // The copy gave each sitting ordinal 0, so an ordinal above 0 now marks one that kTellTwinsApart
  // changed.
  Statement count;
  if (!count.Prepare(db_, "SELECT count(*) FROM sittings WHERE ordinal > 0") ||
      count.Step() != SQLITE_ROW) {
    return Error();
  }
  upgrade.from_version = 1;
  upgrade.told_apart = static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0));
  return "";
}

std::string SqliteResults::Begin(SchemaUpgrade& upgrade) {
  upgrade = {};
  // A database of another kind is refused before anything of it changes;
  // WAL mode is kept in the file, and cannot be set inside a transaction.
  long long version = 0;
  if (std::string wrong = CheckSchema(version); !wrong.empty()) return wrong;
  std::string error;
  // IMMEDIATE takes the write lock at the start, so a second collect waits here, up to the busy
  // timeout, and not halfway through its tables.
  if (!Run("PRAGMA journal_mode = WAL", error) || !Run(kCacheSize, error) ||
      !Run("BEGIN IMMEDIATE", error)) {
    return error;
  }
  // Checked again under the lock: another collect may have made or upgraded the schema since the
  // first look, and doing so twice would fail.
  error = CheckSchema(version);
  if (error.empty() && version == 0) {
    // The result of Run can be dropped because `error` is tested below.
    Run(std::string(kSchema) + SittingsTable("sittings") + kSittingsIndex + ";" + kAddLibrary,
        error);
  } else if (error.empty() && version < kResultsSchemaVersion) {
    // Version 1 goes through both steps, version 2 through the second alone. A database already
    // current, or made just now, leaves `upgrade` empty.
    if (version == 1) error = Upgrade(upgrade);
    if (error.empty() && Run(kAddLibrary, error)) upgrade.from_version = version;
  }
  // SQLite's schema changes are transactional, so a half-made schema or a half-done upgrade
  // disappears here.
  if (!error.empty()) {
    Rollback();
    return error;
  }
  collected_at_ = UtcNow();
  // Prepared only now because the statements name the `library` column, which neither a new nor an
  // older database has before kAddLibrary has run.
  if (!insert_sitting_.Prepare(db_,
                               "INSERT OR IGNORE INTO sittings (digest, ordinal, personal_number, "
                               "name, mark, score, tasks, seconds, sat_on, library) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)") ||
      !set_library_.Prepare(db_,
                            "UPDATE sittings SET library = ? WHERE id = ? AND library IS NULL") ||
      !find_sitting_.Prepare(db_, "SELECT id FROM sittings WHERE digest = ? AND ordinal = ?") ||
      !insert_source_.Prepare(db_,
                              "INSERT OR IGNORE INTO sources (sitting_id, file, byte_offset, "
                              "station, collected_at) VALUES (?, ?, ?, ?, ?)")) {
    error = Error();
    Rollback();
    return error;
  }
  return "";
}

// `count` must be above 0, as VALUES with no row is not valid SQL. The pointer stays owned by the
// map.
Statement* SqliteResults::InsertAnswers(std::size_t count) {
  std::unique_ptr<Statement>& statement = insert_answers_[count];
  if (!statement) {
    std::string sql =
        "INSERT INTO answers (sitting_id, position, task, answer, region, seconds) VALUES ";
    // Six parameters a row: a count of 2 gives two groups and parameters 1 to 12.
    for (std::size_t k = 0; k < count; ++k)
      sql += k == 0 ? "(?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?)";
    auto prepared = std::make_unique<Statement>();
    if (!prepared->Prepare(db_, sql.c_str())) {
      // Looking up the count made an empty entry; it is removed so that the map holds prepared
      // statements alone. `statement` refers into that entry and must not be used after this.
      insert_answers_.erase(count);
      return nullptr;
    }
    statement = std::move(prepared);
  }
  return statement.get();
}

// Inserts the sitting or, when its digest and ordinal are already there, finds its id; the answers
// are written only for a new one. Both paths then record the source. Runs inside the transaction
// and with the statements of Begin.
std::string SqliteResults::Store(const CollectedTable& collected, int ordinal, bool& added) {
  const CandidateTable& table = collected.table;
  insert_sitting_.Text(1, collected.digest);
  insert_sitting_.Integer(2, ordinal);
  insert_sitting_.Integer(3, table.personal_number);
  insert_sitting_.Text(4, table.name);
  // The mark is a digit character stored as its number: '4' becomes 4, and ReadAll turns it back.
  insert_sitting_.Integer(5, table.mark - '0');
  insert_sitting_.Integer(6, table.score);
  insert_sitting_.Integer(7, table.tasks);
  insert_sitting_.Integer(8, table.seconds);
  insert_sitting_.Text(9, table.date);
  // An unknown library is stored as NULL, not as an empty text, so that a later collect can still
  // fill it in.
  if (collected.library.empty()) {
    insert_sitting_.Null(10);
  } else {
    insert_sitting_.Text(10, collected.library);
  }
  const int inserted = insert_sitting_.Step();
  insert_sitting_.Reset();
  if (inserted != SQLITE_DONE) return Error();
  // 0 when OR IGNORE skipped the row. It has to be read before the next insert or update, which
  // would change the count.
  added = sqlite3_changes(db_) > 0;
  long long id = 0;
  if (added) {
    // Valid only after a real insert: an ignored one leaves the id of some earlier row here.
    id = sqlite3_last_insert_rowid(db_);
    if (!table.cells.empty()) {
      Statement* insert = InsertAnswers(table.cells.size());
      if (insert == nullptr) return Error();
      for (std::size_t k = 0; k < table.cells.size(); ++k) {
        const TaskCell& cell = table.cells[k];
        // For k = 1 `first` is 6, so the second cell fills parameters 7 to 12.
        const int first = static_cast<int>(6 * k);
        insert->Integer(first + 1, id);
        // Positions start at 0 without gaps; ReadAll relies on this to check the order without
        // sorting.
        insert->Integer(first + 2, static_cast<long long>(k));
        insert->Integer(first + 3, cell.task_number);
        insert->Literal(first + 4, AnswerWord(cell.answer));
        // Parameters skipped here stay NULL: a region is kept for a wrong answer only, and seconds
        // for anything but a time-out.
        if (cell.answer == Answer::Wrong) insert->Integer(first + 5, cell.region);
        if (cell.answer != Answer::TimeOut) insert->Integer(first + 6, cell.seconds);
      }
      const int step = insert->Step();
      insert->Reset();
      if (step != SQLITE_DONE) return Error();
    }
  } else {
    find_sitting_.Text(1, collected.digest);
    find_sitting_.Integer(2, ordinal);
    const int step = find_sitting_.Step();
    // The id is read before Reset, which ends access to the row.
    if (step == SQLITE_ROW) id = sqlite3_column_int64(find_sitting_.get(), 0);
    find_sitting_.Reset();
    if (step != SQLITE_ROW) return Error();
    // Fills in a library that was missing when the sitting was first stored. The statement matches
    // only where it is NULL, so a recorded one stays; changing no row still counts as success.
    if (!collected.library.empty()) {
      set_library_.Text(1, collected.library);
      set_library_.Integer(2, id);
      const int set = set_library_.Step();
      set_library_.Reset();
      if (set != SQLITE_DONE) return Error();
    }
  }
  // Written for known sittings too, so one found in several places lists them all. Collecting the
  // same file again is ignored, which keeps the first station and time.
  insert_source_.Integer(1, id);
  insert_source_.Text(2, collected.file);
  insert_source_.Integer(3, static_cast<long long>(table.offset));
  insert_source_.Text(4, collected.station);
  insert_source_.Text(5, collected_at_);
  const int step = insert_source_.Step();
  insert_source_.Reset();
  return step == SQLITE_DONE ? "" : Error();
}

// Fills `sittings` and `origins` in step, the same index meaning the same sitting, so both must
// have equal length on entry. The sittings come first, then their stations and answers, matched
// through `by_id`. An empty database leaves both as they were.
std::string SqliteResults::ReadAll(std::vector<CandidateTable>& sittings,
                                   std::vector<SittingOrigin>& origins) {
  long long version = 0;
  if (std::string wrong = CheckSchema(version); !wrong.empty()) return wrong;
  if (version == 0) return "";
  // One read transaction, so a collect that commits meanwhile is either
  // seen whole or not at all; a database of version 1 is upgraded in it,
  // which is undone when it ends.
  std::string error;
  if (version == 1) {
    SchemaUpgrade upgrade;
    if (Run("BEGIN IMMEDIATE", error)) {
      // A collect may have upgraded the file before the lock was gained; `version` is then the
      // newer one, and no upgrade is needed here.
      error = CheckSchema(version);
      if (error.empty() && version == 1) error = Upgrade(upgrade);
      if (!error.empty()) Rollback();
    }
    if (!error.empty()) return UnreadableVersionOne(path_, error);
  } else if (!Run("BEGIN", error)) {
    return error;
  }
  Statement read_sittings;
  // After the temporary upgrade `version` is still 1, so NULL stands in for the column that
  // versions before 3 lack; either way it is column 8.
  const std::string columns =
      std::string("SELECT id, personal_number, name, mark, score, tasks, seconds, sat_on, ") +
      (version >= 3 ? "library" : "NULL") + " FROM sittings ORDER BY id";
  if (!read_sittings.Prepare(db_, columns.c_str())) {
    error = Error();
    Rollback();
    return error;
  }
  std::unordered_map<long long, std::size_t> by_id;
  int step = SQLITE_OK;
  while ((step = read_sittings.Step()) == SQLITE_ROW) {
    sqlite3_stmt* row = read_sittings.get();
    CandidateTable table;
    // Taken before the push_back, so the size is the index this sitting is about to get.
    by_id.emplace(sqlite3_column_int64(row, 0), sittings.size());
    table.personal_number = sqlite3_column_int(row, 1);
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(row, 2));
    table.name = name != nullptr ? name : "";
    table.mark = static_cast<char>('0' + sqlite3_column_int(row, 3));
    table.score = sqlite3_column_int(row, 4);
    table.tasks = sqlite3_column_int(row, 5);
    table.seconds = sqlite3_column_int(row, 6);
    const auto* date = reinterpret_cast<const char*>(sqlite3_column_text(row, 7));
    table.date = date != nullptr ? date : "";
    // The count only saves reallocations. The bounds keep a negative number from turning into a
    // huge size and an absurd one from claiming memory.
    if (table.tasks > 0 && table.tasks <= 1000)
      table.cells.reserve(static_cast<std::size_t>(table.tasks));
    sittings.push_back(std::move(table));
    const auto* library = reinterpret_cast<const char*>(sqlite3_column_text(row, 8));
    origins.push_back({library != nullptr ? library : "", {}});
  }
  if (step == SQLITE_DONE) {
    Statement read_sources;
    if (!read_sources.Prepare(db_, "SELECT sitting_id, station FROM sources ORDER BY sitting_id")) {
      step = SQLITE_ERROR;
    }
    // `step` carries the state of the whole read: SQLITE_DONE means all well so far, and anything
    // else skips the later parts and becomes the error at the end.
    while (step == SQLITE_DONE && read_sources.get() != nullptr) {
      const int found_step = read_sources.Step();
      if (found_step == SQLITE_DONE) break;
      if (found_step != SQLITE_ROW) {
        step = found_step;
        break;
      }
      const auto found = by_id.find(sqlite3_column_int64(read_sources.get(), 0));
      const auto* station =
          reinterpret_cast<const char*>(sqlite3_column_text(read_sources.get(), 1));
      if (found != by_id.end() && station != nullptr)
        origins[found->second].stations.emplace_back(station);
    }
  }
  // The answers as they were stored, which is in the order of their
  // sittings and positions; only a table changed by hand needs reading
  // again in that order.
  for (const char* sql : {"SELECT sitting_id, position, task, answer, region, seconds FROM answers",
                          "SELECT sitting_id, position, task, answer, region, seconds FROM answers "
                          "ORDER BY sitting_id, position"}) {
    if (step != SQLITE_DONE) break;
    const bool sorted = std::string_view(sql).ends_with("position");
    Statement read_answers;
    if (!read_answers.Prepare(db_, sql)) {
      step = SQLITE_ERROR;
      break;
    }
    // The first pass may have stopped with some cells filled; they would otherwise appear twice.
    for (CandidateTable& table : sittings) table.cells.clear();
    bool in_order = true;
    while (in_order && (step = read_answers.Step()) == SQLITE_ROW) {
      sqlite3_stmt* row = read_answers.get();
      const auto found = by_id.find(sqlite3_column_int64(row, 0));
      if (found == by_id.end()) continue;
      std::vector<TaskCell>& cells = sittings[found->second].cells;
      // The next position must equal the number of cells already read. With positions 0, 1, 3 the
      // third row finds two cells, and 3 is not 2, so the unsorted pass is given up.
      if (!sorted && sqlite3_column_int64(row, 1) != static_cast<long long>(cells.size())) {
        in_order = false;
        break;
      }
      TaskCell cell;
      cell.task_number = sqlite3_column_int(row, 2);
      const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(row, 3));
      cell.answer = AnswerOfWord(answer != nullptr ? answer : "");
      // -1 stands for NULL, since sqlite3_column_int would return 0, which looks like a real
      // value.
      cell.region = sqlite3_column_type(row, 4) == SQLITE_NULL ? -1 : sqlite3_column_int(row, 4);
      cell.seconds = sqlite3_column_type(row, 5) == SQLITE_NULL ? -1 : sqlite3_column_int(row, 5);
      cells.push_back(cell);
    }
    // Also reached when a step failed: `in_order` is still true then, so the error is kept and not
    // hidden by a second pass.
    if (in_order) break;
    // Leaving the loop early left SQLITE_ROW here, which would stop the sorted pass before it
    // began.
    step = SQLITE_DONE;
  }
  // The message is taken before Rollback, whose own call would replace it. Rolling back even after
  // success ends the read and discards the temporary upgrade.
  error = step == SQLITE_DONE ? "" : Error();
  Rollback();
  return error;
}

}  // namespace

std::string RefusedSqliteFile(const std::string& path) {
  // SQLite would read a device or a FIFO as an empty database, and make
  // the file that a dangling link leads to.
  struct stat link {};
  struct stat file {};
  // lstat looks at the link itself and stat at its target, so a path that passes the first and
  // fails the second is a dangling link. A path that lstat cannot find is no refusal: whether it
  // may be created is decided on opening.
  if (lstat(path.c_str(), &link) != 0) return "";
  if (stat(path.c_str(), &file) != 0) {
    return text::TrFormat("{1}: a symbolic link to nothing; no database is made where it leads",
                          {path});
  }
  if (!S_ISREG(file.st_mode)) {
    return text::TrFormat("{1}: not a regular file, so no database", {path});
  }
  return "";
}

std::unique_ptr<ResultsStore> OpenSqliteResults(const std::string& path, const std::string& shown,
                                                bool create, std::string& error) {
  // Opens `path` but puts `shown` in the messages. The schema is not looked at here; Begin and
  // ReadAll do that. Without `create`, a missing file is an error.
  error = RefusedSqliteFile(path);
  if (!error.empty()) return nullptr;
  // An absolute path, so that SQLite takes no name for a URI or for a
  // database in memory.
  std::error_code failed;
  // For example, ":memory:" becomes a file of that name in the current directory. If no absolute
  // path can be formed, the path is used as given.
  std::string opened = std::filesystem::absolute(path, failed).string();
  if (failed) opened = path;
  sqlite3* db = nullptr;
  // One thread uses the connection: no mutexes.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(opened.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails; it holds the message and
    // must still be closed, after the message is copied. It is nullptr only when memory ran out,
    // and closing nullptr does nothing.
    error = text::TrFormat("{1}: cannot be opened as a database: {2}",
                           {shown, db != nullptr ? sqlite3_errmsg(db) : text::Tr("out of memory")});
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeout_ms);
  // From here the store owns the connection and closes it.
  return std::make_unique<SqliteResults>(db, shown);
}

}  // namespace kv::results
