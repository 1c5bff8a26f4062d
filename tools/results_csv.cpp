#include "tools/results_csv.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/cp866.h"
#include "common/messages.h"
#include "tools/csv_field.h"
#include "tools/escaped_text.h"

namespace kv::tools {

namespace {

using namespace kv::literals;

constexpr char kDouble = '\xCD';     // ═
constexpr char kVertical = '\xBA';   // ║
constexpr char kSeparator = '\xB3';  // │
constexpr int kLineCharacters = 78;
// The personal line and the rows of cells grow beyond the frame with wider
// numbers than their fields have room for, but never to this.
constexpr std::size_t kMostLineBytes = 256;
constexpr int kCellsPerRow = 7;
constexpr int kCellCharacters = 11;
constexpr char kEndMark = '\x1A';

// A frame line of 78 characters: `fill` everywhere but the given
// positions.
std::string FrameLine(char left, char right, char cell_edge, char cell_inner, char personal) {
  std::string line(kLineCharacters, kDouble);
  line[0] = left;
  line[kLineCharacters - 1] = right;
  for (int k = 0; k < kCellsPerRow; ++k) {
    if (k > 0 && cell_edge != 0) line[11 * k] = cell_edge;
    if (cell_inner != 0) {
      line[11 * k + 4] = cell_inner;
      line[11 * k + 7] = cell_inner;
    }
  }
  if (personal != 0) {
    line[6] = personal;
    line[47] = personal;
    line[68] = personal;
  }
  return line;
}

const std::string& TopLine() {
  static const std::string line = FrameLine('\xC9', '\xBB', 0, 0, '\xD1');
  return line;
}
const std::string& HeadingLine1() {
  static const std::string line = FrameLine('\xCC', '\xB9', '\xCB', '\xD1', '\xCF');
  return line;
}
// At namespace scope: clang 14 crashes on these literals turned into a
// std::string inside a function.
constexpr std::string_view kHeadingCell = "║Bap│Oт│Врм"_cp866;
constexpr std::string_view kFillerCell = "║...│..│..."_cp866;
static_assert(kHeadingCell.size() == kCellCharacters && kFillerCell.size() == kCellCharacters);

const std::string& HeadingLine2() {
  static const std::string line = [] {
    std::string text;
    for (int k = 0; k < kCellsPerRow; ++k) text += std::string(kHeadingCell);
    return text + kVertical;
  }();
  return line;
}
const std::string& HeadingLine3() {
  static const std::string line = FrameLine('\xCC', '\xB9', '\xCE', '\xD8', 0);
  return line;
}
const std::string& BottomLine() {
  static const std::string line = FrameLine('\xC8', '\xBC', '\xCA', '\xCF', 0);
  return line;
}

// The opening of a table: the top line's first characters.
std::string_view TableMark() {
  static const std::string mark = TopLine().substr(0, 7);
  return mark;
}

// A cursor over one line of a table.
class Cursor {
 public:
  explicit Cursor(std::string_view line) : line_(line) {}

  bool Take(std::string_view text) {
    if (line_.substr(at_, text.size()) != text) return false;
    at_ += text.size();
    return true;
  }
  bool Take(char c) { return Take(std::string_view(&c, 1)); }
  void Blanks() {
    while (at_ < line_.size() && line_[at_] == ' ') ++at_;
  }
  // Blanks, an optional minus, digits.
  std::optional<int> Number() {
    Blanks();
    const bool negative = Take('-');
    int value = 0;
    std::size_t digits = 0;
    while (at_ < line_.size() && line_[at_] >= '0' && line_[at_] <= '9' && digits < 9) {
      value = value * 10 + (line_[at_] - '0');
      ++at_;
      ++digits;
    }
    digits_ = digits;
    if (digits == 0) return std::nullopt;
    return negative ? -value : value;
  }
  // How many digits the last Number() read.
  std::size_t digits() const { return digits_; }
  std::string_view Bytes(std::size_t count) {
    const std::string_view bytes = line_.substr(at_, count);
    at_ += bytes.size();
    return bytes;
  }
  bool AtEnd() const { return at_ == line_.size(); }
  std::size_t at() const { return at_; }

 private:
  std::string_view line_;
  std::size_t at_ = 0;
  std::size_t digits_ = 0;
};

// The station prints the year in two digits (80 to 99 for 1980 to 1999, 00
// to 79 for 2000 to 2079); older stations printed the year less 1900, three
// digits from 2000 on.
int FullYear(int year, std::size_t digits) {
  if (digits > 2) return 1900 + year;
  return year >= 80 ? 1900 + year : 2000 + year;
}

struct Damage {
  std::size_t offset = 0;
  std::string what;
};

// One table from its first byte; the offset of what follows it, or where
// and how it is damaged.
class TableReader {
 public:
  TableReader(std::string_view bytes, std::size_t start) : bytes_(bytes), at_(start) {}

  std::optional<Damage> Read(CandidateTable& table);
  std::size_t end() const { return at_; }

 private:
  // The next line without its CR LF; nullopt at a line cut off, or one
  // longer than any line of a table, so that a reading never looks far
  // beyond the table it reads.
  std::optional<std::string_view> Line() {
    line_start_ = at_;
    const std::size_t end = bytes_.substr(at_, kMostLineBytes + 2).find("\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = bytes_.substr(at_, end);
    at_ += end + 2;
    return line;
  }
  Damage Fault(std::string what) const { return {line_start_, std::move(what)}; }
  std::optional<Damage> PersonalLine(std::string_view line, CandidateTable& table);
  // The cells of a row; true when the row ended with filler cells.
  std::optional<Damage> CellRow(std::string_view line, CandidateTable& table, bool& filled);

  std::string_view bytes_;
  std::size_t at_ = 0;
  std::size_t line_start_ = 0;
};

std::optional<Damage> TableReader::PersonalLine(std::string_view line, CandidateTable& table) {
  Cursor c(line);
  const auto wrong = [this](const char* what) {
    return Fault(text::TrFormat("the personal line is damaged: {1}", {what}));
  };
  if (!c.Take(kVertical)) return wrong(text::Tr("no frame at its start"));
  const auto number = c.Number();
  if (!number || !c.Take(kSeparator)) return wrong(text::Tr("no personal number"));
  table.personal_number = *number;
  const std::string_view name = c.Bytes(36);
  if (name.size() != 36 || !c.Take("  ")) return wrong(text::Tr("the name is cut off"));
  const std::string_view mark = c.Bytes(1);
  if (mark.size() != 1 || mark[0] < '2' || mark[0] > '5')
    return wrong(text::Tr("no mark from 2 to 5"));
  table.mark = mark[0];
  if (!c.Take(' ') || !c.Take(kSeparator)) return wrong(text::Tr("no separator behind the mark"));
  const auto score = c.Number();
  if (!score || !c.Take(" из "_cp866)) return wrong(text::Tr("no score"));
  const auto tasks = c.Number();
  c.Blanks();
  if (!tasks || !c.Take("за "_cp866)) return wrong(text::Tr("no task count"));
  const auto seconds = c.Number();
  if (!seconds || !c.Take(" ceк "_cp866) || !c.Take(kSeparator)) return wrong(text::Tr("no time"));
  const auto day = c.Number();
  if (!day || !c.Take('/')) return wrong(text::Tr("no date"));
  const auto month = c.Number();
  if (!month || !c.Take('/')) return wrong(text::Tr("no date"));
  const auto year = c.Number();
  const std::size_t year_digits = c.digits();
  if (!year || !c.Take(kVertical) || !c.AtEnd()) return wrong(text::Tr("no date"));
  if (*day < 1 || *day > 31 || *month < 1 || *month > 12 || *year < 0 || *year > 8099) {
    return wrong(text::Tr("no valid date"));
  }
  table.score = *score;
  table.tasks = *tasks;
  // Room for the cells the test had, so that many tables take no more
  // memory than their cells.
  if (*tasks > 0 && *tasks <= 1000) table.cells.reserve(static_cast<std::size_t>(*tasks));
  table.seconds = *seconds;
  std::string trimmed(name);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  table.name = text::Cp866ToUtf8(trimmed);
  char date[32] = {};
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", FullYear(*year, year_digits), *month, *day);
  table.date = date;
  return std::nullopt;
}

std::optional<Damage> TableReader::CellRow(std::string_view line, CandidateTable& table,
                                           bool& filled) {
  Cursor c(line);
  const std::string_view filler = kFillerCell;
  for (int k = 0; k < kCellsPerRow; ++k) {
    const std::string cell_name = text::TrFormat("cell {1} of a row", {text::Arg(k + 1)});
    if (filled) {
      if (!c.Take(filler)) return Fault(text::TrFormat("{1} should be a filler cell", {cell_name}));
      continue;
    }
    if (c.Take(filler)) {
      filled = true;
      continue;
    }
    TaskCell cell;
    const bool framed = c.Take(kVertical);
    const auto task = c.Number();
    if (!framed || !task || !c.Take(kSeparator))
      return Fault(text::TrFormat("{1} is damaged", {cell_name}));
    cell.task_number = *task;
    if (c.Take("Ok")) {
      const bool separated = c.Take(kSeparator);
      const auto seconds = c.Number();
      if (!separated || !seconds) return Fault(text::TrFormat("{1} is damaged", {cell_name}));
      cell.answer = Answer::Correct;
      cell.seconds = *seconds;
    } else if (c.Take("#Bpeмя"_cp866)) {
      cell.answer = Answer::TimeOut;
    } else {
      const auto region = c.Number();
      const bool separated = c.Take(kSeparator);
      const auto seconds = c.Number();
      if (!region || !separated || !seconds)
        return Fault(text::TrFormat("{1} is damaged", {cell_name}));
      cell.answer = Answer::Wrong;
      cell.region = *region;
      cell.seconds = *seconds;
    }
    table.cells.push_back(cell);
  }
  if (!c.Take(kVertical) || !c.AtEnd())
    return Fault(text::Tr("a row of cells does not end with its frame"));
  return std::nullopt;
}

std::optional<Damage> TableReader::Read(CandidateTable& table) {
  table.offset = at_;
  auto line = Line();
  if (!line || *line != TopLine()) return Fault(text::Tr("the top line is damaged or cut off"));
  line = Line();
  if (!line) return Fault(text::Tr("cut off in the personal line"));
  if (auto damage = PersonalLine(*line, table)) return damage;
  for (const std::string* heading : {&HeadingLine1(), &HeadingLine2(), &HeadingLine3()}) {
    line = Line();
    if (!line || *line != *heading) return Fault(text::Tr("the heading is damaged or cut off"));
  }
  bool filled = false;
  for (;;) {
    line = Line();
    if (!line) return Fault(text::Tr("cut off in the cells"));
    if (*line == BottomLine()) break;
    if (filled) return Fault(text::Tr("a row of cells follows the row with filler cells"));
    if (auto damage = CellRow(*line, table, filled)) return damage;
  }
  return std::nullopt;
}

}  // namespace

ResultsReading ReadResultsTables(std::string_view bytes) {
  ResultsReading reading;
  auto stray = [&reading, bytes](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      const char c = bytes[k];
      if (c != ' ' && c != '\r' && c != '\n' && c != '\t' && c != kEndMark) {
        reading.problems.push_back(
            {k, text::TrFormat("bytes {1} to {2} belong to no results table; skipped",
                               {text::Arg(k), text::Arg(to - 1)})});
        return;
      }
    }
  };
  // A table starts behind the previous one: behind a sound table's end,
  // or, behind a damaged one, from the line where its damage was found
  // (the station appends the next table straight behind a cut one). The
  // marks inside a sound table, such as box characters typed as a name,
  // start nothing.
  std::size_t from = 0;
  bool behind_sound_table = true;  // the file's start counts as one
  std::size_t sound_end = 0;
  for (;;) {
    const std::size_t start = bytes.find(TableMark(), from);
    if (behind_sound_table) stray(sound_end, start == std::string_view::npos ? bytes.size() : start);
    if (start == std::string_view::npos) break;
    TableReader reader(bytes, start);
    CandidateTable table;
    if (const auto damage = reader.Read(table)) {
      reading.problems.push_back(
          {damage->offset,
           text::TrFormat("the results table at byte {1}: {2} (byte {3}); skipped",
                          {text::Arg(start), damage->what, text::Arg(damage->offset)})});
      from = std::max(damage->offset, start + 1);
      behind_sound_table = false;
      continue;
    }
    table.size = reader.end() - start;
    reading.tables.push_back(std::move(table));
    std::size_t after = reader.end();
    if (after < bytes.size() && bytes[after] == kEndMark) ++after;
    from = after;
    sound_end = after;
    behind_sound_table = true;
  }
  return reading;
}

std::string ResultsCsv(const std::vector<CandidateTable>& tables) {
  std::string csv = "number,name,mark,score,tasks,seconds,date,task,answer,task_seconds\r\n";
  for (const CandidateTable& table : tables) {
    const std::string person = std::to_string(table.personal_number) + "," + CsvField(EscapeControls(table.name)) +
                               "," + std::string(1, table.mark) + "," +
                               std::to_string(table.score) + "," + std::to_string(table.tasks) +
                               "," + std::to_string(table.seconds) + "," + table.date + ",";
    if (table.cells.empty()) csv += person + ",,\r\n";
    for (const TaskCell& cell : table.cells) {
      std::string answer;
      switch (cell.answer) {
        case Answer::Correct:
          answer = "correct";
          break;
        case Answer::TimeOut:
          answer = "time out";
          break;
        case Answer::Wrong:
          answer = std::to_string(cell.region);
          break;
      }
      csv += person + std::to_string(cell.task_number) + "," + answer + "," +
             (cell.seconds >= 0 ? std::to_string(cell.seconds) : "") + "\r\n";
    }
  }
  return csv;
}

const char* AnswerWord(Answer answer) {
  switch (answer) {
    case Answer::Correct:
      return "correct";
    case Answer::Wrong:
      return "wrong";
    case Answer::TimeOut:
      return "time out";
  }
  return "";
}

Answer AnswerOfWord(std::string_view word) {
  return word == "correct" ? Answer::Correct : word == "wrong" ? Answer::Wrong : Answer::TimeOut;
}

}  // namespace kv::tools
