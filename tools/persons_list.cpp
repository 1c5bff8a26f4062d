/*
 * Converts a UTF-8 list of persons into the station's code page 866 format and examines an
 * existing list for lines the station would misread. On import, Importer::Read splits the text and
 * finds its layout, Person checks each line and appends an entry, and the end mark is added only
 * when there are no errors. On examination, ReadPersonsList goes through the file twice, once as
 * raw bytes and once with the station's own line reader. EntryFaults then compares each raw line
 * with the entry made from it.
 */
#include "tools/persons_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "candidate/identification.h"
#include "common/cp866.h"
#include "common/messages.h"
#include "config/text_file.h"
#include "platform/dos_files.h"
#include "tools/escaped_text.h"
#include "tools/station_session.h"

namespace kv::tools {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The largest signed 16-bit value, the type in which the station holds a personal number.
constexpr int kLargestNumber = 32767;
// Registration finds the end mark only within this many bytes of the end.
constexpr std::size_t kEndMarkWindow = 500;

// Strips spaces and tabs at both ends, and no other characters. The result is a view into the
// argument, so the text behind it must outlive it.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Changes only A to Z. The bytes of multi-byte UTF-8 characters lie above that range and pass
// through intact, independent of the locale.
std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The fields of a CSV line: separated by the delimiter, each perhaps in
// double quotes with "" for a quote inside. nullopt for a quote left open.
std::optional<std::vector<std::string>> CsvFields(std::string_view line, char delimiter) {
  // Starting with one field makes an empty line one empty field, and n delimiters outside quotes
  // give n + 1 fields.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        // The second quote of a pair is skipped, so 7,"Ann ""A"" Lee" gives the fields 7 and Ann
        // "A" Lee.
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"' && Trimmed(fields.back()).empty()) {
      // Blanks in front of an opening quote are dropped. A quote that follows other text does not
      // get here and stays an ordinary character of the field.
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

// Ends a line at LF, CR or CRLF and returns views into text. Empty lines are kept, because Read
// derives the line number from the position in the list.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // Takes CR and LF together as one line end; otherwise each CRLF would add an empty line and
    // shift the numbers of all later ones.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A last line without a line end still counts, while a closing line end adds no empty line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Holds the state of one import. Entries, warnings and errors go straight into the caller's
// PersonsImport, which must outlive this object.
class Importer {
 public:
  Importer(std::string file_name, PersonsImport& result)
      : file_name_(std::move(file_name)), result_(result) {}

  void Read(std::string_view utf8);

 private:
  void Error(int line, const std::string& what) {
    result_.errors.push_back(file_name_ + ":" + std::to_string(line) + ": " + what);
  }
  void Person(int line, std::string_view number_text, std::string_view name_text);

  std::string file_name_;
  PersonsImport& result_;
  // The line on which each number was first seen, for reporting duplicates.
  std::map<int, int> line_of_number_;
};

// Checks the number first and then the name, and appends an entry only if both pass. The first
// rule broken records an error and ends the work on this line, so a line gives at most one error
// here.
void Importer::Person(int line, std::string_view number_text, std::string_view name_text) {
  const std::string_view digits = Trimmed(number_text);
  int number = 0;
  // Five digits at most keep the sum below 100000, so it cannot overflow. Leading zeros are
  // allowed: 00007 is 7.
  bool whole = !digits.empty() && digits.size() <= 5;
  for (const char c : digits) {
    whole = whole && c >= '0' && c <= '9';
    if (whole) number = number * 10 + (c - '0');
  }
  if (!whole || number < 1 || number > kLargestNumber) {
    Error(line, text::TrFormat("\"{1}\" is no personal number (1 to 32767)", {digits}));
    return;
  }
  // The number is noted before the name is checked, so a later duplicate is reported even if this
  // line's name is refused. emplace leaves an existing item alone, so at still gives the first
  // line.
  if (const auto [at, added] = line_of_number_.emplace(number, line); !added) {
    Error(line, text::TrFormat("number {1} stands already on line {2}",
                               {text::Arg(number), text::Arg(at->second)}));
    return;
  }
  std::string name(Trimmed(name_text));
  // Has to come before the character check below, which refuses control characters and would
  // otherwise reject a tab inside a name.
  std::replace(name.begin(), name.end(), '\t', ' ');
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
  int column = 1;
  for (std::size_t i = 0; i < name.size(); ++column) {
    // DecodeUtf8 moves i past the character, so at and i enclose its bytes while column counts
    // characters. In "Я€" the euro sign is character 2 and occupies bytes 2 to 4.
    const std::size_t at = i;
    const char32_t c = text::DecodeUtf8(name, i);
    const auto byte = text::UnicodeToCp866(c);
    // Control characters are refused separately, as a line end or an end mark inside a name would
    // break up the list.
    if (!byte || c < 0x20 || c == 0x7F) {
      Error(line, text::TrFormat("the name \"{1}\": character {2} \"{3}\" has no code page 866 "
                                 "letter",
                                 {name, text::Arg(column), name.substr(at, i - at)}));
      return;
    }
    cp866.push_back(static_cast<char>(*byte));
  }
  // The length is measured after conversion, when a character is exactly one byte, so the cut
  // cannot split a letter.
  if (cp866.size() > static_cast<std::size_t>(program::kNameChars)) {
    cp866.resize(program::kNameChars);
    result_.warnings.push_back(file_name_ + ":" + std::to_string(line) + ": " +
                               text::TrFormat("the name \"{1}\" is cut to 37 characters: \"{2}\"",
                                              {name, text::Cp866ToUtf8(cp866)}));
  }
  // Besides the name an entry takes ten bytes: five for the number, two for the dot and blank, two
  // for CR LF and one for the terminator. The 16 extra bytes cover this.
  char entry[program::kNameChars + 16] = {};
  std::snprintf(entry, sizeof entry, "%5d. %s\r\n", number, cp866.c_str());
  result_.bytes += entry;
  ++result_.persons;
}

void Importer::Read(std::string_view utf8) {
  // A byte order mark left in place would become part of the first field, and the header line
  // would not be recognised.
  if (utf8.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    utf8.remove_prefix(kByteOrderMark.size());
  }
  const std::vector<std::string_view> lines = SplitLines(utf8);
  // A spreadsheet's CSV has a header line; its delimiter is the file's.
  std::optional<char> csv;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const int line = static_cast<int>(k + 1);
    const std::string_view text = lines[k];
    for (std::size_t i = 0; i < text.size();) {
      // The replacement character is the sign of a failed decoding, so a U+FFFD really written in
      // the list is refused too. It ends the reading at once, since a wrong encoding would repeat
      // the error on many lines.
      if (text::DecodeUtf8(text, i) == 0xFFFD) {
        Error(line, text::Tr("not UTF-8 text; save the list as UTF-8 (in a spreadsheet: CSV "
                             "UTF-8)"));
        return;
      }
    }
    // Skips blank lines and the rows of empty cells that spreadsheets write, such as ";;". They
    // still count in the line numbers.
    if (Trimmed(text).find_first_not_of(",;") == std::string_view::npos) continue;
    // A header is looked for only until the first person or error, so a later line reading
    // "number,name" is treated as data.
    if (!csv && result_.persons == 0 && result_.errors.empty()) {
      const std::string lower = AsciiLower(Trimmed(text));
      bool header = false;
      for (const char delimiter : {',', ';', '\t'}) {
        // "Number;Name" is one field when split at a comma but two when split at a semicolon, so
        // csv becomes ';'. Further header columns are accepted.
        const auto fields = CsvFields(lower, delimiter);
        if (fields && fields->size() >= 2 && Trimmed((*fields)[0]) == "number" &&
            Trimmed((*fields)[1]) == "name") {
          csv = delimiter;
          header = true;
        }
      }
      if (header) continue;
    }
    if (csv) {
      // Lines are split before quotes are looked at, so a quoted field cannot continue on the next
      // line.
      const auto fields = CsvFields(text, *csv);
      if (!fields) {
        Error(line, text::Tr("a double quote is left open"));
        continue;
      }
      // Empty extra columns are tolerated: "7;Ann;;" passes. The min keeps the starting iterator
      // within the vector when a line has fewer than two fields.
      const bool extra =
          std::any_of(fields->begin() + std::min<std::size_t>(2, fields->size()), fields->end(),
                      [](const std::string& f) { return !Trimmed(f).empty(); });
      if (fields->size() < 2 || extra) {
        Error(line, text::Tr("a line holds two fields, the number and the name"));
        continue;
      }
      Person(line, (*fields)[0], (*fields)[1]);
      continue;
    }
    // Without a header the first tab or semicolon divides the line, and later ones stay in the
    // name. A comma does not divide here, as it may belong to the name.
    const std::size_t separator = text.find_first_of("\t;");
    if (separator == std::string_view::npos) {
      Error(line, text::Tr("no tab or ';' between number and name (a CSV list begins with the line "
                           "number,name)"));
      continue;
    }
    Person(line, text.substr(0, separator), text.substr(separator + 1));
  }
  if (result_.errors.empty() && result_.persons == 0) {
    result_.errors.push_back(file_name_ + ": " + text::Tr("the list holds no persons"));
  }
  // The entries from the good lines are dropped along with the bad ones, so a partly correct list
  // is not mistaken for a complete one.
  if (!result_.errors.empty()) {
    result_.bytes.clear();
    result_.persons = 0;
    return;
  }
  result_.bytes += program::kEndMark;
}

// The number as written, when the station reduces it to 16 bits.
std::optional<long> WrittenNumberBeyond16Bits(const char* line) {
  while (*line == ' ' || (*line >= '\t' && *line <= '\r')) ++line;
  if (*line == '+' || *line == '-') ++line;
  long value = 0;
  int digits = 0;
  // Stops after nine digits, so the value stays below 1000000000 and fits even a 32-bit long.
  for (; *line >= '0' && *line <= '9' && digits < 9; ++line, ++digits) {
    value = value * 10 + (*line - '0');
  }
  if (value > kLargestNumber) return value;
  return std::nullopt;
}

// Adds the faults of single entries. entries and lines run in parallel: lines[k] is the raw text
// from which entries[k] was made, so both must have the same length and order.
void EntryFaults(const std::vector<PersonsEntry>& entries, const std::vector<std::string>& lines,
                 std::vector<TextFault>& faults) {
  std::map<int, int> first_line;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const PersonsEntry& entry = entries[k];
    const char* line = lines[k].c_str();
    // A blank line names nobody and is no fault.
    if (Trimmed(lines[k]).empty()) continue;
    // Reduction to 16 bits can give either sign: 40000 becomes -25536 and is not offered, while
    // 65543 becomes 7 and may clash with a real 7.
    if (const auto written = WrittenNumberBeyond16Bits(line)) {
      faults.push_back(
          {entry.line,
           entry.number <= 0
               ? text::TrFormat("the number {1} is above 32767: the station reads it as {2} and "
                                "never offers this line",
                                {text::Arg(*written), text::Arg(entry.number)})
               : text::TrFormat("the number {1} is above 32767: the station reads it as {2}",
                                {text::Arg(*written), text::Arg(entry.number)})});
      // A number that wrapped to zero or below is finished here, or the next test would report it
      // a second time. One that wrapped to a positive number goes on to the remaining checks.
      if (entry.number <= 0) continue;
    }
    if (entry.number <= 0) {
      faults.push_back({entry.line, text::TrFormat("\"{1}\" begins with no personal number "
                                                   "above 0: the station never offers this line",
                                                   {EscapeControls(text::Cp866ToUtf8(lines[k]))})});
      continue;
    }
    // emplace keeps the first line that has the number, so a third occurrence also refers to the
    // first.
    if (const auto [at, added] = first_line.emplace(entry.number, entry.line); !added) {
      faults.push_back(
          {entry.line, text::TrFormat("number {1} stands already on line {2}: the "
                                      "station offers only that one",
                                      {text::Arg(entry.number), text::Arg(at->second)})});
    }
    const char* name = program::NameInLine(line);
    if (*name == '\0') {
      faults.push_back(
          {entry.line, text::TrFormat("number {1} has no name", {text::Arg(entry.number)})});
    }
    // The run in front of the name: blanks, the number's digits, then
    // dots, blanks and tabs; any digit behind those was meant as the name's.
    const char* behind_number = line;
    while (*behind_number == ' ' || *behind_number == '\t') ++behind_number;
    while (*behind_number >= '0' && *behind_number <= '9') ++behind_number;
    // find_if returns name when the run holds no digit. In "7. 10 Ann" it stops at the 1 of 10,
    // which the station skips as part of the separator.
    if (std::find_if(behind_number, name, [](char c) { return c >= '0' && c <= '9'; }) != name) {
      faults.push_back(
          {entry.line, text::TrFormat("digits in front of the name belong to the number's "
                                      "separator: the station shows the name as \"{1}\"",
                                      {entry.name})});
    }
    if (std::strlen(name) > static_cast<std::size_t>(program::kNameChars)) {
      faults.push_back({entry.line, text::TrFormat("the name has {1} characters: the station "
                                                   "keeps the first 37",
                                                   {text::Arg(std::strlen(name))})});
    }
  }
}

}  // namespace

PersonsImport ImportPersons(std::string_view utf8, const std::string& file_name) {
  PersonsImport result;
  Importer(file_name, result).Read(utf8);
  return result;
}

PersonsReading ReadPersonsList(const char* dos_path) {
  PersonsReading reading;
  const std::int16_t handle = platform::OpenFile(dos_path, platform::OpenMode::ReadOnly);
  if (handle < 0) return reading;
  reading.opened = true;
  const std::string bytes = ReadToEnd(handle);
  // Checked before the lines are read, because the code below handles them as C strings, which
  // would end at a NUL. No entries are returned in this case.
  if (bytes.find('\0') != std::string::npos) {
    reading.faults.push_back({0, text::Tr("the file holds NUL bytes: it is no text file, and the "
                                          "station refuses it as a damaged list")});
    platform::CloseHandle(handle);
    return reading;
  }
  reading.faults = TextFileFaults(bytes);
  const std::size_t first_mark = bytes.find(program::kEndMark);
  // The offset at which the last 500 bytes begin, or 0 for a shorter file. With 1200 bytes it is
  // 700, so a first mark at byte 600 is reported.
  const std::size_t window = bytes.size() > kEndMarkWindow ? bytes.size() - kEndMarkWindow : 0;
  if (first_mark != std::string::npos && first_mark < window) {
    reading.faults.push_back(
        {0, text::TrFormat("the end mark (0x1A) at byte {1} stands more than 500 bytes before "
                           "the end: the station writes registrations behind it, where it never "
                           "reads them",
                           {text::Arg(first_mark)})});
  }

  // ReadToEnd left the position at the end, so the second pass has to go back to the start.
  platform::SeekHandle(handle, 0, platform::SeekOrigin::Start);
  const EditorLineNumbers numbers(bytes);
  std::vector<std::string> lines;
  char line[program::kLineLimit + 1] = {};
  for (bool at_end = false; !at_end;) {
    // Taken before the read, this is the offset at which the line begins, from which its editor
    // line number is found.
    const std::int32_t start = platform::SeekHandle(handle, 0, platform::SeekOrigin::Current);
    // A nonzero result can come together with text, when the last line has no line end. That line
    // is still processed, and the loop ends after it.
    at_end = program::ReadTextLine(handle, line, program::kLineLimit) != 0;
    if (at_end && line[0] == '\0') break;
    PersonsEntry entry;
    entry.line = numbers.At(static_cast<std::size_t>(std::max<std::int32_t>(start, 0)));
    entry.number = program::NumberValue(line);
    // One byte longer than the limit and zeroed, because strncpy writes no terminator when it
    // fills all kNameChars bytes.
    char name[program::kNameChars + 1] = {};
    std::strncpy(name, program::NameInLine(line), program::kNameChars);
    std::replace(std::begin(name), std::end(name), '\t', ' ');
    // Line ends and other control bytes the station keeps inside a name
    // are shown, not obeyed.
    for (const char c : std::string_view(name)) {
      // Going byte by byte is possible because code page 866 has one byte per character. CR and LF
      // are written as visible escapes.
      if (c == '\r' || c == '\n') {
        entry.name += c == '\r' ? "\\r" : "\\n";
      } else {
        entry.name += EscapeControls(text::Cp866ToUtf8(std::string_view(&c, 1)));
      }
    }
    char registration[16] = {};
    // A registration has a tab behind the dot, where the entries made by an import have a blank,
    // so this prefix tells the two apart.
    std::snprintf(registration, sizeof registration, "%5d.\t", int{entry.number});
    entry.registration =
        entry.number > 0 && std::strncmp(line, registration, std::strlen(registration)) == 0;
    // Both lists grow together, as EntryFaults pairs them by index.
    reading.entries.push_back(std::move(entry));
    lines.emplace_back(line);
  }
  platform::CloseHandle(handle);
  EntryFaults(reading.entries, lines, reading.faults);
  std::stable_sort(reading.faults.begin(), reading.faults.end(),
                   [](const TextFault& a, const TextFault& b) { return a.line < b.line; });
  return reading;
}

}  // namespace kv::tools
