/*
 * Keeps sittings, their answers and the places they were found in in one SQLite file.
 * OpenSqliteResults hands out a store; its Begin checks the file, takes the write lock, creates
 * the tables if there are none and prepares the statements that Store binds and steps for each
 * table. ReadAll needs no Begin and runs in a read transaction of its own. Both ways pass through
 * CheckSchema, so a file with foreign tables is refused. Errors are returned as text with the path
 * in front, taken from the connection before a rollback can replace them.
 */
#include "tools/results_sqlite.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string_view>
#include <unordered_map>

#include "common/messages.h"

namespace kv::tools {

namespace {

// How long a collect waits for another one to finish before it gives up.
constexpr int kBusyTimeout_ms = 30000;
// Pages kept in memory (negative: KiB), so a collect of many tables
// writes each page once.
constexpr const char* kCacheSize = "PRAGMA cache_size = -65536";

// The unique digest is what lets Store recognize a table it already holds. Dates are kept as
// YYYY-MM-DD text, which sorts by time. The index on answers serves the ordered reading that
// ReadAll falls back on.
constexpr const char* kSchema = R"sql(
CREATE TABLE kvalitor_schema (version INTEGER NOT NULL);
INSERT INTO kvalitor_schema VALUES (1);
CREATE TABLE sittings (
  id INTEGER PRIMARY KEY,
  digest TEXT NOT NULL UNIQUE,
  personal_number INTEGER NOT NULL,
  name TEXT NOT NULL,
  mark INTEGER NOT NULL,
  score INTEGER NOT NULL,
  tasks INTEGER NOT NULL,
  seconds INTEGER NOT NULL,
  sat_on TEXT NOT NULL
);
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
CREATE INDEX sittings_by_person ON sittings (personal_number);
)sql";
// Stops the build when the version constant moves on alone; the number inserted into
// kvalitor_schema above has to change with it.
static_assert(kResultsSchemaVersion == 1, "the schema text above is version 1");

// Owns one prepared statement and finalizes it once, hence no copies. Parameters are bound by
// numbers from 1, while the columns of a row are read by numbers from 0. To run again, a statement
// is bound, stepped and Reset.
class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(statement_); }

  bool Prepare(sqlite3* db, const char* sql) {
    // Finalizing null does nothing, so this serves the first use and a later one alike.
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
  void Literal(int column, const char* text) { sqlite3_bind_text(statement_, column, text, -1, SQLITE_STATIC); }
  void Integer(int column, long long value) { sqlite3_bind_int64(statement_, column, value); }
  void Null(int column) { sqlite3_bind_null(statement_, column); }
  int Step() { return sqlite3_step(statement_); }
  void Reset() {
    sqlite3_reset(statement_);
    // A reset alone keeps the old values. Store relies on the clearing: a parameter it leaves
    // unbound goes in as NULL, not as the value of the table before.
    sqlite3_clear_bindings(statement_);
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32] = {};
  // The text takes 20 characters and its end mark, well within the 32 bytes.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

class SqliteResults final : public ResultsStore {
 public:
  SqliteResults(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  // This runs before the member statements are finalized. sqlite3_close_v2 allows that: it puts
  // off the real closing until the last statement is gone, where sqlite3_close would refuse.
  ~SqliteResults() override { sqlite3_close_v2(db_); }

  std::string Begin() override;
  std::string Store(const CollectedTable& table, bool& added) override;
  std::string Commit() override {
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return Error();
    return "";
  }
  void Rollback() override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
  std::string ReadAll(std::vector<CandidateTable>& sittings) override;

 private:
  std::string Error() const { return path_ + ": " + sqlite3_errmsg(db_); }
  // "" when the database holds this schema (`empty` then false) or no
  // table at all (`empty` true); else what it is instead.
  std::string CheckSchema(bool& empty);

  sqlite3* db_ = nullptr;
  std::string path_;
  std::string collected_at_;
  // The answers of a sitting inserted by one statement, prepared once for
  // each number of answers; nullptr when it cannot be prepared.
  Statement* InsertAnswers(std::size_t count);

  Statement insert_sitting_, find_sitting_, insert_source_;
  std::map<std::size_t, std::unique_ptr<Statement>> insert_answers_;
};

std::string SqliteResults::CheckSchema(bool& empty) {
  Statement tables;
  if (!tables.Prepare(db_, "SELECT name FROM sqlite_schema WHERE type = 'table'")) return Error();
  bool ours = false;
  int count = 0;
  // Rows and errors both differ from SQLITE_DONE, so each step is tested for SQLITE_ROW; a locked
  // or unreadable file ends up as an error here and not as an empty database.
  for (int step = tables.Step(); step != SQLITE_DONE; step = tables.Step()) {
    if (step != SQLITE_ROW) return Error();
    ++count;
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0));
    if (name != nullptr && std::string(name) == "kvalitor_schema") ours = true;
  }
  empty = count == 0;
  if (empty) return "";
  if (!ours) {
    return text::TrFormat(
        "{1}: a database of another kind (it holds tables, but not the station's results)",
        {path_});
  }
  Statement version;
  if (!version.Prepare(db_, "SELECT version FROM kvalitor_schema") || version.Step() != SQLITE_ROW) {
    return text::TrFormat("{1}: its results schema has no version", {path_});
  }
  // Only the first row counts, and it is read while the statement still stands on it.
  const long long found = sqlite3_column_int64(version.get(), 0);
  if (found != kResultsSchemaVersion) {
    return text::TrFormat("{1}: results schema version {2}; this kvaltool knows version {3}",
                          {path_, text::Arg(found), text::Arg(kResultsSchemaVersion)});
  }
  return "";
}

std::string SqliteResults::Begin() {
  // A database of another kind is refused before anything of it changes;
  // WAL mode is kept in the file, and cannot be set inside a transaction.
  bool empty = false;
  if (std::string wrong = CheckSchema(empty); !wrong.empty()) return wrong;
  // BEGIN IMMEDIATE takes the write lock at once, waiting up to the busy timeout, so collects
  // queue here and not halfway through. It comes last of the three, so a failure leaves no
  // transaction to roll back.
  if (sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db_, kCacheSize, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Error();
  }
  // Checked again under the lock: while this collect waited, another one may have created the
  // tables, and `empty` from the first check would be out of date.
  if (std::string wrong = CheckSchema(empty); !wrong.empty()) {
    Rollback();
    return wrong;
  }
  if (empty && sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    const std::string error = Error();
    Rollback();
    return error;
  }
  // Taken once, so all sources of one collect carry the same time.
  collected_at_ = UtcNow();
  // Preparing looks up the tables, so it has to follow the creation of the schema.
  if (!insert_sitting_.Prepare(db_,
                               "INSERT OR IGNORE INTO sittings (digest, personal_number, name, "
                               "mark, score, tasks, seconds, sat_on) VALUES (?, ?, ?, ?, ?, ?, ?, ?)") ||
      !find_sitting_.Prepare(db_, "SELECT id FROM sittings WHERE digest = ?") ||
      !insert_source_.Prepare(db_,
                              "INSERT OR IGNORE INTO sources (sitting_id, file, byte_offset, "
                              "station, collected_at) VALUES (?, ?, ?, ?, ?)")) {
    const std::string error = Error();
    Rollback();
    return error;
  }
  return "";
}

Statement* SqliteResults::InsertAnswers(std::size_t count) {
  // The lookup makes an empty entry for a new count; it is filled below once the statement is
  // ready, or erased again if preparing fails.
  std::unique_ptr<Statement>& statement = insert_answers_[count];
  if (!statement) {
    std::string sql = "INSERT INTO answers (sitting_id, position, task, answer, region, seconds) VALUES ";
    // One group of six parameters per answer: 20 answers make a statement with 120. Tables with
    // the same number of answers share it.
    for (std::size_t k = 0; k < count; ++k) sql += k == 0 ? "(?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?)";
    auto prepared = std::make_unique<Statement>();
    if (!prepared->Prepare(db_, sql.c_str())) {
      insert_answers_.erase(count);
      return nullptr;
    }
    statement = std::move(prepared);
  }
  return statement.get();
}

std::string SqliteResults::Store(const CollectedTable& collected, bool& added) {
  const CandidateTable& table = collected.table;
  insert_sitting_.Text(1, collected.digest);
  insert_sitting_.Integer(2, table.personal_number);
  insert_sitting_.Text(3, table.name);
  // The mark is a digit character and the column a number: '4' is stored as 4, and ReadAll adds
  // '0' again.
  insert_sitting_.Integer(4, table.mark - '0');
  insert_sitting_.Integer(5, table.score);
  insert_sitting_.Integer(6, table.tasks);
  insert_sitting_.Integer(7, table.seconds);
  insert_sitting_.Text(8, table.date);
  const int inserted = insert_sitting_.Step();
  // Reset before the result is judged, so the statement is ready for the next table whichever way
  // this one ends.
  insert_sitting_.Reset();
  if (inserted != SQLITE_DONE) return Error();
  // An insert ignored for its known digest also ends in SQLITE_DONE, but changes no row.
  added = sqlite3_changes(db_) > 0;
  long long id = 0;
  if (added) {
    id = sqlite3_last_insert_rowid(db_);
    // A statement for no answers would end after VALUES and not be valid SQL.
    if (!table.cells.empty()) {
      Statement* insert = InsertAnswers(table.cells.size());
      if (insert == nullptr) return Error();
      for (std::size_t k = 0; k < table.cells.size(); ++k) {
        const TaskCell& cell = table.cells[k];
        // The answer at k = 2 starts from 12 and binds parameters 13 to 18.
        const int first = static_cast<int>(6 * k);
        insert->Integer(first + 1, id);
        insert->Integer(first + 2, static_cast<long long>(k));
        insert->Integer(first + 3, cell.task_number);
        insert->Literal(first + 4, AnswerWord(cell.answer));
        // For a correct answer or a time-out the region stays unbound and so NULL, as do the
        // seconds below for a time-out.
        if (cell.answer == Answer::Wrong) insert->Integer(first + 5, cell.region);
        if (cell.answer != Answer::TimeOut) insert->Integer(first + 6, cell.seconds);
      }
      const int step = insert->Step();
      insert->Reset();
      if (step != SQLITE_DONE) return Error();
    }
  } else {
    // The ignored insert gives no id, so the sitting is looked up by its digest. The id is read
    // before the reset, which ends the row.
    find_sitting_.Text(1, collected.digest);
    const int step = find_sitting_.Step();
    if (step == SQLITE_ROW) id = sqlite3_column_int64(find_sitting_.get(), 0);
    find_sitting_.Reset();
    if (step != SQLITE_ROW) return Error();
  }
  insert_source_.Integer(1, id);
  insert_source_.Text(2, collected.file);
  insert_source_.Integer(3, static_cast<long long>(table.offset));
  insert_source_.Text(4, collected.station);
  insert_source_.Text(5, collected_at_);
  // The same file and offset collected again is ignored and still ends in SQLITE_DONE, so
  // repeating a collect succeeds.
  const int step = insert_source_.Step();
  insert_source_.Reset();
  return step == SQLITE_DONE ? "" : Error();
}

std::string SqliteResults::ReadAll(std::vector<CandidateTable>& sittings) {
  bool empty = false;
  if (std::string wrong = CheckSchema(empty); !wrong.empty()) return wrong;
  if (empty) return "";
  // One read transaction, so a collect that commits meanwhile is either
  // seen whole or not at all.
  if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return Error();
  Statement read_sittings;
  if (!read_sittings.Prepare(db_,
                             "SELECT id, personal_number, name, mark, score, tasks, seconds, "
                             "sat_on FROM sittings ORDER BY id")) {
    const std::string error = Error();
    Rollback();
    return error;
  }
  std::unordered_map<long long, std::size_t> by_id;
  int step = SQLITE_OK;
  while ((step = read_sittings.Step()) == SQLITE_ROW) {
    sqlite3_stmt* row = read_sittings.get();
    CandidateTable table;
    // Maps the id to the place the sitting is about to take, so it must come before the push_back.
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
    // Only saves reallocations: a number outside 1 to 1000 is still read, just without the
    // reserve, so an odd value cannot ask for a huge block.
    if (table.tasks > 0 && table.tasks <= 1000) table.cells.reserve(static_cast<std::size_t>(table.tasks));
    sittings.push_back(std::move(table));
  }
  // The answers as they were stored, which is in the order of their
  // sittings and positions; only a table changed by hand needs reading
  // again in that order.
  for (const char* sql : {"SELECT sitting_id, position, task, answer, region, seconds FROM answers",
                          "SELECT sitting_id, position, task, answer, region, seconds FROM answers "
                          "ORDER BY sitting_id, position"}) {
    // Reached with another value only if reading the sittings failed; the error is then reported
    // below.
    if (step != SQLITE_DONE) break;
    // Tells the two queries apart by their last word, so the ORDER BY must stay at the end of the
    // second.
    const bool sorted = std::string_view(sql).ends_with("position");
    Statement read_answers;
    if (!read_answers.Prepare(db_, sql)) {
      step = SQLITE_ERROR;
      break;
    }
    // Drops what a first pass that was broken off has already filled in.
    for (CandidateTable& table : sittings) table.cells.clear();
    bool in_order = true;
    while (in_order && (step = read_answers.Step()) == SQLITE_ROW) {
      sqlite3_stmt* row = read_answers.get();
      const auto found = by_id.find(sqlite3_column_int64(row, 0));
      if (found == by_id.end()) continue;
      std::vector<TaskCell>& cells = sittings[found->second].cells;
      // Each answer's position must equal the number of cells its sitting has so far. Positions 0,
      // 2, 1 stop at the second row, as 2 is not 1, and the sorted query takes over. That pass
      // skips the test, so gaps in the positions do no harm there.
      if (!sorted && sqlite3_column_int64(row, 1) != static_cast<long long>(cells.size())) {
        in_order = false;
        break;
      }
      TaskCell cell;
      cell.task_number = sqlite3_column_int(row, 2);
      const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(row, 3));
      cell.answer = AnswerOfWord(answer != nullptr ? answer : "");
      cell.region = sqlite3_column_type(row, 4) == SQLITE_NULL ? -1 : sqlite3_column_int(row, 4);
      cell.seconds = sqlite3_column_type(row, 5) == SQLITE_NULL ? -1 : sqlite3_column_int(row, 5);
      cells.push_back(cell);
    }
    // Also taken when a step failed: `step` then keeps the error code for the message below.
    if (in_order) break;
    // The break left `step` at SQLITE_ROW, which the test at the top of the loop would take for a
    // failure.
    step = SQLITE_DONE;
  }
  const std::string error = step == SQLITE_DONE ? "" : Error();
  Rollback();
  return error;
}

}  // namespace

std::unique_ptr<ResultsStore> OpenSqliteResults(const std::string& path, bool create,
                                                std::string& error) {
  sqlite3* db = nullptr;
  // One thread uses the connection: no mutexes.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  // Without the create flag a missing file is an error, so reading a mistyped path does not leave
  // an empty database behind. The open does not check the contents; a file that is no database
  // shows up in CheckSchema.
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error = text::TrFormat("{1}: cannot be opened as a database: {2}",
                           {path, db != nullptr ? sqlite3_errmsg(db) : text::Tr("out of memory")});
    // SQLite usually hands back a connection even when opening fails, and it must be closed, but
    // only after its message has been copied above.
    sqlite3_close_v2(db);
    return nullptr;
  }
  // Without it a collect that meets another one's lock would fail at once instead of waiting.
  sqlite3_busy_timeout(db, kBusyTimeout_ms);
  return std::make_unique<SqliteResults>(db, path);
}

}  // namespace kv::tools
