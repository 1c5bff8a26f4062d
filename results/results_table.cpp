// SPDX-License-Identifier: Apache-2.0
#include "results/results_table.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/cp866.h"
#include "common/messages.h"

namespace kv::results {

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
// Longer than any table the station writes (32767 tasks, seven to a row of
// at most kMostLineBytes), so a table is read whole from the window.
constexpr std::size_t kMostTableBytes = std::size_t{4} << 20;
constexpr std::size_t kReadBytes = std::size_t{1} << 20;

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
// `bytes` holds the file up to its end, or at least kMostTableBytes from
// `start` (`whole` false).
class TableReader {
 public:
  TableReader(std::string_view bytes, std::size_t start, bool whole)
      : bytes_(bytes.substr(0, std::min(bytes.size(), start + kMostTableBytes))),
        at_(start),
        limited_(!whole || bytes.size() > start + kMostTableBytes) {}

  std::optional<Damage> Read(CandidateTable& table) {
    std::optional<Damage> damage = ReadLines(table);
    if (damage && too_long_) damage->what = text::Tr("longer than any table the station writes");
    return damage;
  }
  std::size_t end() const { return at_; }

 private:
  std::optional<Damage> ReadLines(CandidateTable& table);
  // The next line without its CR LF; nullopt at a line cut off, or one
  // longer than any line of a table, so that a reading never looks far
  // beyond the table it reads.
  std::optional<std::string_view> Line() {
    line_start_ = at_;
    const std::size_t end = bytes_.substr(at_, kMostLineBytes + 2).find("\r\n");
    if (end == std::string_view::npos) {
      too_long_ = limited_ && at_ + kMostLineBytes + 2 > bytes_.size();
      return std::nullopt;
    }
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
  bool limited_ = false;
  bool too_long_ = false;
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

std::optional<Damage> TableReader::ReadLines(CandidateTable& table) {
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

bool IsStray(char c) {
  return c != ' ' && c != '\r' && c != '\n' && c != '\t' && c != kEndMark;
}

}  // namespace

bool ResultsScanner::Fill(std::uint64_t until) {
  // Bytes before the search point are dropped once they are many, so
  // that each byte is moved about once.
  if (from_ - base_ >= kMostTableBytes) {
    window_.erase(0, static_cast<std::size_t>(from_ - base_));
    base_ = from_;
  }
  while (!at_end_ && base_ + window_.size() < until) {
    const std::size_t had = window_.size();
    window_.resize(had + kReadBytes);
    const long long n = source_(window_.data() + had, kReadBytes);
    window_.resize(had + static_cast<std::size_t>(std::max(n, 0LL)));
    if (n < 0) {
      failed_ = true;
      return false;
    }
    if (n == 0) at_end_ = true;
  }
  return true;
}

void ResultsScanner::CheckStray(std::uint64_t upto) {
  if (stray_at_) {
    checked_to_ = std::max(checked_to_, upto);
    return;
  }
  for (std::uint64_t k = std::max(checked_to_, base_); k < upto; ++k) {
    if (IsStray(window_[static_cast<std::size_t>(k - base_)])) {
      stray_at_ = k;
      break;
    }
  }
  checked_to_ = std::max(checked_to_, upto);
}

void ResultsScanner::EndGap(std::uint64_t to) {
  if (!stray_at_) return;
  const std::uint64_t k = *stray_at_;
  pending_.push_back({static_cast<std::size_t>(k),
                      text::TrFormat("bytes {1} to {2} belong to no results table; skipped",
                                     {text::Arg(k), text::Arg(to - 1)})});
  stray_at_.reset();
}

// A table starts behind the previous one: behind a sound table's end, or,
// behind a damaged one, from the line where its damage was found (the
// station appends the next table straight behind a cut one). The marks
// inside a sound table, such as box characters typed as a name, start
// nothing.
ResultsScanner::Step ResultsScanner::Next() {
  const std::string_view mark = TableMark();
  table_bytes_ = {};
  for (;;) {
    if (!pending_.empty()) {
      problem_ = std::move(pending_.front());
      pending_.pop_front();
      return Step::Problem;
    }
    if (failed_) return Step::ReadFailed;
    if (done_) return Step::End;
    if (!Fill(from_ + kReadBytes)) continue;
    const std::size_t found =
        std::string_view(window_).find(mark, static_cast<std::size_t>(from_ - base_));
    if (found == std::string_view::npos) {
      const std::uint64_t window_end = base_ + window_.size();
      if (at_end_) {
        if (behind_sound_table_) CheckStray(window_end);
        EndGap(window_end);
        done_ = true;
        continue;
      }
      // A mark may begin in the last bytes and go on in the next read.
      const std::uint64_t passed =
          std::max(from_, window_end > mark.size() ? window_end - (mark.size() - 1) : 0);
      if (behind_sound_table_) CheckStray(passed);
      from_ = passed;
      Fill(window_end + kReadBytes);
      continue;
    }
    const std::uint64_t start = base_ + found;
    if (behind_sound_table_) {
      CheckStray(start);
      EndGap(start);
    }
    from_ = start;
    // The table whole, and the byte behind it, which may be its end mark.
    if (!Fill(start + kMostTableBytes + 1)) continue;
    const std::size_t local = static_cast<std::size_t>(start - base_);
    TableReader reader(window_, local, at_end_);
    CandidateTable table;
    if (const auto damage = reader.Read(table)) {
      const std::uint64_t damaged_at = base_ + damage->offset;
      pending_.push_back({static_cast<std::size_t>(damaged_at),
                          text::TrFormat("the results table at byte {1}: {2} (byte {3}); skipped",
                                         {text::Arg(start), damage->what, text::Arg(damaged_at)})});
      from_ = std::max(damaged_at, start + 1);
      behind_sound_table_ = false;
      continue;
    }
    table.offset = static_cast<std::size_t>(start);
    table.size = reader.end() - local;
    table_bytes_ = std::string_view(window_).substr(local, table.size);
    std::size_t after = reader.end();
    if (after < window_.size() && window_[after] == kEndMark) ++after;
    from_ = base_ + after;
    checked_to_ = from_;
    behind_sound_table_ = true;
    table_ = std::move(table);
    return Step::Table;
  }
}

ResultsReading ReadResultsTables(std::string_view bytes) {
  ResultsReading reading;
  ResultsScanner scanner([&bytes](char* buffer, std::size_t most) {
    const std::size_t n = std::min(most, bytes.size());
    std::copy_n(bytes.data(), n, buffer);
    bytes.remove_prefix(n);
    return static_cast<long long>(n);
  });
  for (;;) {
    switch (scanner.Next()) {
      case ResultsScanner::Step::Table:
        reading.tables.push_back(std::move(scanner.table()));
        continue;
      case ResultsScanner::Step::Problem:
        reading.problems.push_back(scanner.problem());
        continue;
      case ResultsScanner::Step::End:
      case ResultsScanner::Step::ReadFailed:
        return reading;
    }
  }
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

}  // namespace kv::results
