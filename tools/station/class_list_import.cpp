// SPDX-License-Identifier: Apache-2.0
#include "tools/station/class_list_import.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "candidate/identification.h"
#include "common/cp866.h"
#include "common/messages.h"
#include "common/trimmed.h"
#include "common/whole_file.h"
#include "config/text_file.h"

namespace kv::tools {

namespace {

using text::Trimmed;

// The largest value of a signed 16-bit integer, the type in which PersonsEntry holds the number.
constexpr int kLargestNumber = 32767;
// How many lines holding anything a header may stand below, titles above it.
constexpr std::size_t kTitleLines = 10;

// False for empty text, so an empty cell never passes for a number.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Lower case for ASCII and Russian letters; what header names are
// compared in, with blanks, dots and colons left out ("Ф.И.О." is "фио").
std::string HeaderKey(std::string_view utf8) {
  std::string key;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = text::DecodeUtf8(utf8, i);
    // Skipped wherever they stand, not only at the ends: "№ п/п" becomes "№п/п", and a no-break
    // space or a double quote goes too.
    if (c == ' ' || c == '.' || c == ':' || c == '\t' || c == 0xA0 || c == '"') continue;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    // The capitals А to Я lie 0x20 below their small letters. Ё lies outside that range, so the
    // next line maps it to ё by itself.
    if (c >= 0x0410 && c <= 0x042F) c += 0x20;
    if (c == 0x0401) c = 0x0451;
    text::AppendUtf8(key, c);
  }
  return key;
}

// The part a column plays in a person's entry. None marks a header cell that is not recognised;
// UnderHeader passes over the cells below it.
enum class Column : std::uint8_t { None, Number, Name, Surname, FirstName, Patronymic, Class };

// The whole key has to match, so each entry of the table must be spelled as HeaderKey leaves it:
// small letters, no blanks, dots or colons. "Личный номер" is found as "личныйномер"; an entry
// written with a blank would never match.
Column ColumnNamed(std::string_view cell) {
  const std::string key = HeaderKey(cell);
  static const struct {
    const char* key;
    Column column;
  } kNames[] = {
      {"№", Column::Number},
      {"№п/п", Column::Number},
      {"п/п", Column::Number},
      {"n", Column::Number},
      {"no", Column::Number},
      {"#", Column::Number},
      {"номер", Column::Number},
      {"личныйномер", Column::Number},
      {"number", Column::Number},
      {"фио", Column::Name},
      {"name", Column::Name},
      {"ученик", Column::Name},
      {"учащийся", Column::Name},
      {"обучающийся", Column::Name},
      {"фамилияимяотчество", Column::Name},
      {"fullname", Column::Name},
      {"фамилия", Column::Surname},
      {"surname", Column::Surname},
      {"lastname", Column::Surname},
      {"имя", Column::FirstName},
      {"firstname", Column::FirstName},
      {"отчество", Column::Patronymic},
      {"patronymic", Column::Patronymic},
      {"middlename", Column::Patronymic},
      {"класс", Column::Class},
      {"группа", Column::Class},
      {"class", Column::Class},
      {"group", Column::Class},
  };
  for (const auto& name : kNames) {
    if (key == name.key) return name.column;
  }
  return Column::None;
}

// What each column holds, by position, unrecognised columns included, so that an index into a
// line's cells is also an index here.
struct Header {
  std::vector<Column> columns;
  // A number, patronymic or class column is not enough: "№;Класс" is no header, while "№;Имя" is
  // one.
  bool names_a_person() const {
    return std::any_of(columns.begin(), columns.end(), [](Column c) {
      return c == Column::Name || c == Column::Surname || c == Column::FirstName;
    });
  }
  int recognised() const {
    return static_cast<int>(
        std::count_if(columns.begin(), columns.end(), [](Column c) { return c != Column::None; }));
  }
  bool has(Column column) const {
    return std::find(columns.begin(), columns.end(), column) != columns.end();
  }
};

// The fields of a CSV line: separated by the delimiter, each perhaps in
// double quotes with "" for a quote inside. nullopt for a quote left open.
std::optional<std::vector<std::string>> CsvFields(std::string_view line, char delimiter) {
  // Starts with one empty field, so the result is never empty and the last field needs no closing
  // delimiter.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        // Steps over the second quote of a doubled pair, which would otherwise be taken for the
        // closing one.
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"' && Trimmed(fields.back()).empty()) {
      // A quote opens a quoted field only when nothing but blanks came before it, and those blanks
      // are dropped. A quote further on is plain text, so Анна "Аня" Петрова keeps its quotes.
      fields.back().clear();
      quoted = true;
    } else if (c == delimiter) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (quoted) return std::nullopt;
  return fields;
}

// Cuts at LF, CR or CR LF and keeps empty lines, so that index plus one is the line number an
// editor shows. A break at the very end adds no further line. The pieces are views into the text
// and last only as long as it does.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Also true for a row without cells. Rows relies on that: once a row has passed this test, its
// first cell exists.
bool Blank(const std::vector<std::string>& cells) {
  return std::all_of(cells.begin(), cells.end(),
                     [](const std::string& cell) { return Trimmed(cell).empty(); });
}

// The name as one line: runs of blanks, no-break spaces and line breaks of
// a cell become one blank.
std::string OneLine(std::string_view name) {
  std::string line;
  // A blank is only noted here and written when the next letter comes. So a run gives one blank,
  // and those at the start or end give none. Tabs are not joined, as Person has already refused a
  // name that holds one.
  bool blank = false;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t at = i;
    const char32_t c = text::DecodeUtf8(name, i);
    if (c == ' ' || c == 0xA0 || c == '\n' || c == '\r') {
      blank = !line.empty();
      continue;
    }
    if (blank) line += ' ';
    blank = false;
    line += name.substr(at, i - at);
  }
  return line;
}

// Builds the persons of one list. Text or Rows feeds it lines; the first filled line that is not a
// title settles the form, which then holds for the whole list. Each form leads through Numbered or
// NameAlone to Person, which checks the name and adds the entry. Mistakes are gathered and do not
// stop the later lines, and Finish comes last, since it moves the result and the errors out.
class Importer {
 public:
  // The options, the result and the warnings receiver are kept as references, so they must outlive
  // the importer. The file name is its own copy.
  Importer(std::string file_name, const ClassListOptions& options, PersonsImport& result,
           const common::Notes& warnings)
      : file_name_(std::move(file_name)),
        options_(options),
        result_(result),
        warnings_(warnings),
        next_number_(options.first_number) {}

  void Text(std::string_view utf8);
  void Rows(const std::vector<SheetRow>& rows);
  // The persons, or every mistake met.
  common::Outcome<PersonsImport> Finish();

 private:
  void Error(int line, const std::string& what) { errors_.push_back({file_name_, line, what}); }
  // Passed on at once, so warnings are heard even when Finish then returns errors instead of a
  // list.
  void Warning(int line, const std::string& what) { warnings_({file_name_, line, what}); }
  // The header the cells form, when they name a person's column.
  static std::optional<Header> HeaderOf(const std::vector<std::string>& cells);
  // The header a text line forms, with its delimiter (none for a line of
  // one column name).
  static std::optional<Header> TextHeader(std::string_view trimmed, std::optional<char>& delimiter);
  // A warning that the lines from `first` up to the header's are titles.
  void TitleLines(int first, int header);
  void UnderHeader(int line, const std::vector<std::string>& cells, std::size_t header_size);
  void Numbered(int line, std::string_view number_text, std::string_view name_text);
  void NameAlone(int line, std::string_view name_text);
  void Person(int line, int number, std::string_view name_text);
  // A name that holds the list's ';' or tab: more columns than a
  // numbered list without a header has.
  void MoreColumns(int line, std::string_view name);
  std::optional<int> Number(int line, std::string_view number_text);
  void TextLine(int line, std::string_view text);

  std::string file_name_;
  const ClassListOptions& options_;
  PersonsImport& result_;
  const common::Notes& warnings_;
  common::Diagnostics errors_;
  // Set exactly when form_ becomes Header; UnderHeader uses it without a test.
  std::optional<Header> header_;
  std::optional<char> delimiter_;  // of a text list under a header; none: one field a line
  enum class Form : std::uint8_t { Undecided, Header, Numbered, Names } form_ = Form::Undecided;
  // The number NameAlone gives next, counted up from the first number in the options.
  int next_number_;
  // The line on which each number first stood, for the message about a second one.
  std::map<int, int> line_of_number_;
  // The line on which each name first stood. The key is the name in code page 866 after cutting,
  // so two long names that differ only behind the cut count as one.
  std::map<std::string, int> line_of_name_;
};

std::optional<Header> Importer::HeaderOf(const std::vector<std::string>& cells) {
  Header header;
  for (const std::string& cell : cells) header.columns.push_back(ColumnNamed(cell));
  if (!header.names_a_person()) return std::nullopt;
  return header;
}

std::optional<Header> Importer::TextHeader(std::string_view trimmed,
                                           std::optional<char>& delimiter) {
  // The delimiter that makes the most column names of it.
  std::optional<Header> best;
  // Only a strictly better count replaces the best, so on a tie the earlier candidate stays.
  // "№,ФИО" is one unknown cell when split at ';' but two known ones when split at ','. "ФИО"
  // alone gives the same single column for all three; ';' wins, but as the line does not hold it,
  // the delimiter is left unset.
  for (const char candidate : {';', '\t', ','}) {
    const auto fields = CsvFields(trimmed, candidate);
    if (!fields) continue;
    std::optional<Header> header = HeaderOf(*fields);
    if (header && (!best || header->recognised() > best->recognised())) {
      best = std::move(header);
      delimiter = trimmed.find(candidate) != std::string_view::npos ? std::optional<char>(candidate)
                                                                    : std::nullopt;
    }
  }
  return best;
}

void Importer::TitleLines(int first, int header) {
  // Both are line numbers counted from 1; they are equal when the header is the first filled line
  // and nothing stands above it.
  if (header <= first) return;
  Warning(first, text::TrFormat("the lines above the header, {1} to {2}, are left out as titles",
                                {text::Arg(first), text::Arg(header - 1)}));
}

std::optional<int> Importer::Number(int line, std::string_view number_text) {
  const std::string_view digits = Trimmed(number_text);
  // The length is tested before std::stoi runs, so a long row of digits cannot make it throw.
  // Leading zeros pass within five digits: "007" is 7, while "000007" is refused.
  if (!AllDigits(digits) || digits.size() > 5 || std::stoi(std::string(digits)) < 1 ||
      std::stoi(std::string(digits)) > kLargestNumber) {
    Error(line, text::TrFormat("\"{1}\" is no personal number (1 to 32767)", {digits}));
    return std::nullopt;
  }
  const int number = std::stoi(std::string(digits));
  // emplace leaves an earlier entry alone, so the message names the line where the number stood
  // first. The number stays taken even if the name on its line is refused later.
  if (const auto [at, added] = line_of_number_.emplace(number, line); !added) {
    Error(line, text::TrFormat("number {1} stands already on line {2}",
                               {text::Arg(number), text::Arg(at->second)}));
    return std::nullopt;
  }
  return number;
}

void Importer::MoreColumns(int line, std::string_view name) {
  Error(line, text::TrFormat("the name \"{1}\" holds a ';' or a tab: a list of more columns "
                             "than the number and the name needs a header line, e.g. "
                             "№;Фамилия;Имя;Отчество;Класс",
                             {name}));
}

void Importer::Person(int line, int number, std::string_view name_text) {
  const std::string_view trimmed = Trimmed(name_text);
  // Tested for every form, so a quoted field that holds a ';' is refused here as well.
  if (trimmed.find_first_of(";\t") != std::string_view::npos) {
    MoreColumns(line, trimmed);
    return;
  }
  const std::string name = OneLine(trimmed);
  if (name.empty()) {
    Error(line, text::TrFormat("number {1} has no name", {text::Arg(number)}));
    return;
  }
  if ((name[0] >= '0' && name[0] <= '9') || name[0] == '.') {
    Error(line, text::TrFormat("the name \"{1}\" begins with a digit or a dot, which the "
                               "station takes for part of the number; write the group behind "
                               "the name",
                               {name}));
    return;
  }
  std::string cp866;
  // Counts characters from 1 for the message, while i counts bytes; a Russian letter moves i by
  // two and this by one.
  int column = 1;
  for (std::size_t i = 0; i < name.size(); ++column) {
    const std::size_t at = i;
    const char32_t c = text::DecodeUtf8(name, i);
    const auto byte = text::UnicodeToCp866(c);
    // Control characters are refused even where the code page has a byte for them, as a line break
    // would split the entry in the list.
    if (!byte || c < 0x20 || c == 0x7F) {
      Error(line, text::TrFormat("the name \"{1}\": character {2} \"{3}\" has no code page 866 "
                                 "letter",
                                 {name, text::Arg(column), name.substr(at, i - at)}));
      return;
    }
    cp866.push_back(static_cast<char>(*byte));
  }
  // Cut after the conversion, when each character is one byte. A Russian name of 40 letters is 80
  // bytes in UTF-8 but 40 here, and loses its last three; cutting the UTF-8 text could split a
  // letter.
  if (cp866.size() > static_cast<std::size_t>(program::kNameChars)) {
    cp866.resize(program::kNameChars);
    Warning(line, text::TrFormat("the name \"{1}\" is cut to 37 characters: \"{2}\"",
                                 {name, text::Cp866ToUtf8(cp866)}));
  }
  // Only a warning, since two persons may share a name; both entries are added.
  if (const auto [at, added] = line_of_name_.emplace(cp866, line); !added) {
    Warning(line, text::TrFormat("\"{1}\" stands on line {2} too: two persons of one name, whom "
                                 "the station tells apart by their numbers only",
                                 {text::Cp866ToUtf8(cp866), text::Arg(at->second)}));
  }
  result_.persons.push_back({line, number, std::move(cp866)});
}

// The name is looked at only when the number is accepted, so a line with a bad number gives one
// error, not two.
void Importer::Numbered(int line, std::string_view number_text, std::string_view name_text) {
  if (const std::optional<int> number = Number(line, number_text)) {
    Person(line, *number, name_text);
  }
}

void Importer::NameAlone(int line, std::string_view name_text) {
  // Tested before the number is used, so 32767 itself can still be given. Each further name then
  // gets this error.
  if (next_number_ > kLargestNumber) {
    Error(line, text::Tr("the numbers given in order pass 32767"));
    return;
  }
  // The number is used up even when Person refuses the name.
  const int number = next_number_++;
  line_of_number_.emplace(number, line);
  Person(line, number, name_text);
}

// Sorts a line's cells into the parts of a person by position. A line shorter than the header
// leaves the missing parts empty; a filled cell behind the last column is an error, while empty
// ones there are ignored.
void Importer::UnderHeader(int line, const std::vector<std::string>& cells,
                           std::size_t header_size) {
  const std::vector<Column>& columns = header_->columns;
  std::string number, full, surname, first, patronymic, group;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const std::string_view cell = Trimmed(cells[k]);
    if (k >= columns.size()) {
      if (!cell.empty() && k >= header_size) {
        Error(line, text::TrFormat("\"{1}\" stands behind the columns the header names; a "
                                   "delimiter inside a name needs the name in double quotes",
                                   {cell}));
        return;
      }
      continue;
    }
    switch (columns[k]) {
      case Column::Number:
        number = cell;
        break;
      case Column::Name:
        full = cell;
        break;
      case Column::Surname:
        surname = cell;
        break;
      case Column::FirstName:
        first = cell;
        break;
      case Column::Patronymic:
        patronymic = cell;
        break;
      case Column::Class:
        group = cell;
        break;
      case Column::None:
        break;
    }
  }
  // A full name column goes first; the separate parts serve only when it is empty. They are joined
  // without gaps: "Иванов", "" and "Петрович" give "Иванов Петрович".
  std::string name = full;
  if (name.empty()) {
    for (const std::string* part : {&surname, &first, &patronymic}) {
      if (!part->empty()) name += (name.empty() ? "" : " ") + *part;
    }
  }
  // The class goes behind the name because Person refuses a name that begins with a digit, as "7А
  // Иванов" would.
  if (options_.with_class && !group.empty()) name += (name.empty() ? "" : " ") + group;
  if (name.empty() && number.empty()) return;  // a line of other columns only
  // The header decides, not the line: under a number column, a line without a number is an error
  // and is not numbered in order.
  if (header_->has(Column::Number)) {
    Numbered(line, number, name);
  } else {
    NameAlone(line, name);
  }
}

void Importer::TextLine(int line, std::string_view text) {
  const std::string_view trimmed = Trimmed(text);
  // Passes over lines of delimiters only, such as ";;;" for an empty row of a spreadsheet.
  if (trimmed.find_first_not_of(",;\t ") == std::string_view::npos) return;
  if (form_ == Form::Undecided) {
    if (std::optional<Header> header = TextHeader(trimmed, delimiter_)) {
      header_ = std::move(header);
      form_ = Form::Header;
      return;
    }
    // Reached once, by the first filled line when it is no header. A later line of the other kind
    // does not change the form.
    form_ = trimmed[0] >= '0' && trimmed[0] <= '9' ? Form::Numbered : Form::Names;
  }
  if (form_ == Form::Header) {
    // Splits the line untrimmed: a tab at its start stands for an empty first cell, and losing it
    // would move each cell one column to the left. Without a delimiter the whole line is the one
    // field.
    const std::optional<std::vector<std::string>> fields =
        delimiter_ ? CsvFields(text, *delimiter_)
                   : std::optional<std::vector<std::string>>({std::string(text)});
    if (!fields) {
      Error(line, text::Tr("a double quote is left open"));
      return;
    }
    UnderHeader(line, *fields, header_->columns.size());
    return;
  }
  if (form_ == Form::Names) {
    std::string_view name = trimmed;
    // Takes off the delimiters of empty cells at the end, as in "Иванов Пётр;;". A ';' inside the
    // name stays and is refused by Person.
    while (!name.empty() && (name.back() == ';' || name.back() == ',' || name.back() == '\t')) {
      name.remove_suffix(1);
    }
    NameAlone(line, Trimmed(name));
    return;
  }
  // A number, then its separator.
  std::size_t digits = 0;
  while (digits < trimmed.size() && trimmed[digits] >= '0' && trimmed[digits] <= '9') ++digits;
  // Blanks may stand between the number and its separator: in "12 ; Иванов" digits is 2 and at is
  // 3, where the ';' is.
  std::size_t at = digits;
  while (at < trimmed.size() && trimmed[at] == ' ') ++at;
  const bool marked =
      at < trimmed.size() && std::string_view(".;,\t").find(trimmed[at]) != std::string_view::npos;
  // No usable number and name. "12" alone passes as a number and then fails for want of a name.
  // "Иванов" and "12Иванов" are handed over whole and refused as numbers.
  if (digits == 0 || at == trimmed.size() || (at == digits && !marked)) {
    const std::size_t end = trimmed.find_first_of(".;,\t ");
    Numbered(line, trimmed.substr(0, end), "");
    return;
  }
  const char separator = marked ? trimmed[at] : ' ';
  // After a dot or a blank the rest is the name as it stands, commas included: "5. Иванов" and "5
  // Иванов" both give 5 and "Иванов".
  if (separator == '.' || separator == ' ') {
    Numbered(line, trimmed.substr(0, digits), trimmed.substr(marked ? at + 1 : at));
    return;
  }
  // Split as CSV, so that a quoted name may hold the separator. The first field is the number,
  // perhaps with blanks that Number trims.
  const auto fields = CsvFields(trimmed, separator);
  if (!fields) {
    Error(line, text::Tr("a double quote is left open"));
    return;
  }
  // Empty fields at the end do not count as further columns: "3;Иванов Пётр;;" is left with one
  // name field.
  std::vector<std::string> name_fields(fields->begin() + 1, fields->end());
  while (!name_fields.empty() && Trimmed(name_fields.back()).empty()) name_fields.pop_back();
  // A comma gets its own message below, since the one in MoreColumns speaks of a ';' or a tab.
  if (name_fields.size() > 1 && separator != ',') {
    // Shown trimmed, unless that would trim away the separator it holds,
    // as in "2\t\tName".
    const std::string_view rest = trimmed.substr(at + 1);
    MoreColumns(
        line, Trimmed(rest).find_first_of(";\t") != std::string_view::npos ? Trimmed(rest) : rest);
    return;
  }
  if (name_fields.size() > 1) {
    Error(line, text::TrFormat("\"{1}\" holds more fields than the number and the name: give the "
                               "list a header line, e.g. №,Фамилия,Имя,Отчество,Класс, or the "
                               "name in double quotes",
                               {Trimmed(trimmed.substr(at + 1))}));
    return;
  }
  Numbered(line, (*fields)[0], name_fields.empty() ? "" : name_fields[0]);
}

void Importer::Text(std::string_view utf8) {
  // Whatever follows the end mark is not read. Without a mark, find gives npos and substr takes
  // the whole text.
  const std::size_t mark = utf8.find(program::kEndMark);
  const std::vector<std::string_view> lines = SplitLines(utf8.substr(0, mark));
  // A journal's export may put a title or two above its header.
  std::size_t start = 0;
  std::optional<std::size_t> first_filled;
  // Only filled lines count towards the limit, while k runs over all of them, so line numbers stay
  // true. If no header turns up, start stays 0 and nothing is skipped as a title.
  for (std::size_t k = 0, filled = 0; k < lines.size() && filled < kTitleLines; ++k) {
    const std::string_view trimmed = Trimmed(lines[k]);
    if (trimmed.find_first_not_of(",;\t ") == std::string_view::npos) continue;
    if (!first_filled) first_filled = k;
    ++filled;
    std::optional<char> delimiter;
    // This delimiter is thrown away; TextLine meets the same line first, tests it again and keeps
    // the delimiter then.
    if (TextHeader(trimmed, delimiter)) {
      start = k;
      TitleLines(static_cast<int>(*first_filled + 1), static_cast<int>(k + 1));
      break;
    }
  }
  for (std::size_t k = start; k < lines.size(); ++k) {
    const int line = static_cast<int>(k + 1);
    for (std::size_t i = 0; i < lines[k].size();) {
      if (text::DecodeUtf8(lines[k], i) == 0xFFFD) {
        Error(line, text::Tr("not UTF-8 text; save the list as UTF-8 (in a spreadsheet: CSV "
                             "UTF-8) or give its encoding with --encoding"));
        // Stops at the first undecodable line, as the wrong encoding would most likely give the
        // same error on many more. Errors from earlier lines are kept.
        return;
      }
    }
    TextLine(line, lines[k]);
  }
}

// Does for sheet rows what Text and TextLine do for text. The cells are already apart, so no
// delimiter is looked for, and messages carry the row's own number instead of its index.
void Importer::Rows(const std::vector<SheetRow>& all_rows) {
  // A sheet may put a title or two above its header.
  std::size_t start = 0;
  for (std::size_t k = 0; k < all_rows.size() && k < kTitleLines; ++k) {
    if (HeaderOf(all_rows[k].cells)) {
      start = k;
      if (k > 0) TitleLines(all_rows.front().number, all_rows[k].number);
      break;
    }
  }
  for (std::size_t k = start; k < all_rows.size(); ++k) {
    const SheetRow& row = all_rows[k];
    if (Blank(row.cells)) continue;
    if (form_ == Form::Undecided) {
      if (std::optional<Header> header = HeaderOf(row.cells)) {
        header_ = std::move(header);
        form_ = Form::Header;
        continue;
      }
      // The whole first cell must be digits, unlike a text line, where the first character
      // decides.
      form_ = AllDigits(Trimmed(row.cells[0])) ? Form::Numbered : Form::Names;
    }
    if (form_ == Form::Header) {
      UnderHeader(row.number, row.cells, 0);
      continue;
    }
    const std::size_t name_cell = form_ == Form::Numbered ? 1 : 0;
    // Looks for filled cells behind the name. The min keeps the start within the row: with a
    // number alone, name_cell + 1 is 2 but the row has one cell, so the range is empty.
    const bool more = std::any_of(
        row.cells.begin() + static_cast<std::ptrdiff_t>(std::min(name_cell + 1, row.cells.size())),
        row.cells.end(), [](const std::string& cell) { return !Trimmed(cell).empty(); });
    if (more) {
      Error(row.number, text::Tr("the row holds more cells than the number and the name: give "
                                 "the sheet a header row, e.g. №, Фамилия, Имя, Отчество, Класс"));
      continue;
    }
    // A numbered row without a second cell gets an empty name, which Person reports as missing.
    const std::string name = name_cell < row.cells.size() ? row.cells[name_cell] : "";
    if (form_ == Form::Numbered) {
      Numbered(row.number, row.cells[0], name);
    } else {
      NameAlone(row.number, name);
    }
  }
}

common::Outcome<PersonsImport> Importer::Finish() {
  // header_ is looked at only when the form is Header, since otherwise it is unset. This is a
  // warning, and the list is still made.
  if (options_.with_class && (form_ != Form::Header || !header_->has(Column::Class))) {
    warnings_({file_name_, 0,
               text::Tr("--with-class: the list has no class column (a header "
                        "Класс or Группа); the names stand alone")});
  }
  // Added only when there is no other error; otherwise the list may be empty just because its
  // lines were refused.
  if (errors_.empty() && result_.persons.empty()) {
    errors_.push_back({file_name_, 0, text::Tr("the list holds no persons")});
  }
  if (!errors_.empty()) return std::move(errors_);
  return std::move(result_);
}

}  // namespace

// Imports a list held as text: refuses NUL bytes, settles the encoding, then runs one Importer
// over the decoded text.
common::Outcome<PersonsImport> ImportPersons(std::string_view bytes, const std::string& file_name,
                                             const ClassListOptions& options,
                                             const common::Notes& warnings) {
  if (bytes.find('\0') != std::string_view::npos) {
    return common::Diagnostic{
        file_name, 0,
        text::Tr("the file holds NUL bytes: it is neither a text list nor a spreadsheet that "
                 "kvaltool reads (.xlsx, .ods, .xls)")};
  }
  PersonsImport result;
  // An encoding given in the options wins; detection runs only without one. The choice is noted in
  // read_as for the caller.
  const TextEncoding encoding = options.encoding.value_or(DetectEncoding(bytes));
  result.read_as = EncodingName(encoding);
  Importer importer(file_name, options, result, warnings);
  // The decoded text may be a temporary: the importer copies what it keeps and holds no view of it
  // once Text returns.
  importer.Text(DecodedText(bytes, encoding));
  return importer.Finish();
}

// Leaves read_as unset, as rows do not tell what kind of file they came from; ImportClassList
// fills it in.
common::Outcome<PersonsImport> ImportPersonsRows(const std::vector<SheetRow>& rows,
                                                 const std::string& file_name,
                                                 const ClassListOptions& options,
                                                 const common::Notes& warnings) {
  PersonsImport result;
  Importer importer(file_name, options, result, warnings);
  importer.Rows(rows);
  return importer.Finish();
}

// Picks the way in by the path and the first 16 bytes. A spreadsheet is read again from its path,
// anything else is imported as text from the bytes already in memory.
common::Outcome<PersonsImport> ImportClassList(const std::string& path,
                                               const ClassListOptions& options,
                                               const common::Notes& warnings) {
  std::string error;
  const auto bytes = common::ReadWholeFile(path, error);
  if (!bytes) return common::Said(error);
  const std::string_view content = common::AsText(*bytes);
  const SpreadsheetKind kind = SpreadsheetKindOf(path, content.substr(0, 16));
  if (kind == SpreadsheetKind::None) {
    // Tested before the text import, whose message about NUL bytes would say less about a damaged
    // spreadsheet. These four bytes begin an ordinary ZIP archive.
    if (content.starts_with("PK\x03\x04")) {
      return common::Diagnostic{path, 0,
                                text::Tr("a ZIP archive, but no spreadsheet that kvaltool can "
                                         "read (.xlsx, .ods): damaged, cut short, or a file of "
                                         "another kind")};
    }
    return ImportPersons(content, path, options, warnings);
  }
  const SheetReading sheet = ReadSpreadsheet(path, kind);
  if (!sheet.error.empty()) return common::Diagnostic{path, 0, sheet.error};
  common::Outcome<PersonsImport> result = ImportPersonsRows(sheet.rows, path, options, warnings);
  if (result) result->read_as = SpreadsheetKindName(kind);
  return result;
}

// Makes the list's bytes: the imported persons first, then those registrations of the old list
// whose numbers are still free. Other entries of the old list are not carried over, so the import
// replaces the former class list. Without an old list, the imported persons stand alone.
common::Outcome<MergedList> PersonsListBytes(const PersonsImport& imported,
                                             const PersonsReading* old_list,
                                             const std::string& old_name,
                                             const common::Notes& notes) {
  MergedList merged;
  common::Diagnostics errors;
  // Points into imported.persons, which stays unchanged for the whole call.
  std::map<int, const ImportedPerson*> by_number;
  for (const ImportedPerson& person : imported.persons) {
    // Room for the name and 16 bytes more. A number of up to five digits, the dot and blank, CR LF
    // and the closing zero take 10 of them.
    char entry[program::kNameChars + 16] = {};
    std::snprintf(entry, sizeof entry, "%5d. %s\r\n", person.number, person.cp866.c_str());
    merged.bytes += entry;
    by_number.emplace(person.number, &person);
  }
  if (old_list != nullptr) {
    std::map<int, int> registered;  // number -> line in the old list
    for (const PersonsEntry& entry : old_list->entries) {
      if (!entry.registration) continue;
      const std::string name = program::NameInLine(entry.text.c_str());
      const auto known = by_number.find(entry.number);
      if (known != by_number.end()) {
        // The same number and name is the same person, so one entry is enough. With another name
        // the number would belong to two persons, which is an error.
        if (known->second->cp866 == name) {
          notes({old_name, entry.line,
                 text::TrFormat("the registration of {1} {2} is dropped: the class list holds it",
                                {text::Arg(entry.number), text::Cp866ToUtf8(name)})});
        } else {
          errors.push_back(
              {old_name, entry.line,
               text::TrFormat(
                   "number {1} was registered at the station for \"{2}\", and the "
                   "class list gives it to \"{3}\" (line {4})",
                   {text::Arg(entry.number), text::Cp866ToUtf8(name),
                    text::Cp866ToUtf8(known->second->cp866), text::Arg(known->second->line)})});
        }
        continue;
      }
      // Of several registrations under one number the first is kept, and each later one is dropped
      // with a note.
      if (const auto [at, added] = registered.emplace(entry.number, entry.line); !added) {
        notes({old_name, entry.line,
               text::TrFormat(
                   "the registration of {1} is dropped: line {2} registered that number already",
                   {text::Arg(entry.number), text::Arg(at->second)})});
        continue;
      }
      // Copied as it was read and not formatted anew, so it keeps the form that marks it as a
      // registration.
      merged.bytes += entry.text + "\r\n";
      ++merged.registrations_kept;
    }
  }
  // Tested after the loop, so that all conflicts are reported together and no partly merged list
  // is returned.
  if (!errors.empty()) return errors;
  // Must come last: Importer::Text, for one, reads nothing behind this mark.
  merged.bytes += program::kEndMark;
  return merged;
}

}  // namespace kv::tools
