// SPDX-License-Identifier: Apache-2.0
#include "tools/station/persons_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "candidate/identification.h"
#include "common/cp866.h"
#include "common/escaped_text.h"
#include "common/messages.h"
#include "common/trimmed.h"
#include "config/text_file.h"
#include "platform/dos_files.h"
#include "tools/library/station_session.h"
#include "tools/station/text_encoding.h"

namespace kv::tools {

namespace {

using text::Trimmed;

// The top of a signed 16-bit integer, the type PersonsEntry keeps a number in; anything written
// above it cannot be kept as it stands.
constexpr int kLargestNumber = 32767;
// Registration finds the end mark only within this many bytes of the end.
constexpr std::size_t kEndMarkWindow = 500;

// The number as written, when the station reduces it to 16 bits.
std::optional<long> WrittenNumberBeyond16Bits(const char* line) {
  while (*line == ' ' || (*line >= '\t' && *line <= '\r')) ++line;
  if (*line == '+' || *line == '-') ++line;
  long value = 0;
  int digits = 0;
  // Nine digits at most keep the value inside a 32-bit long, which ten digits could overflow.
  for (; *line >= '0' && *line <= '9' && digits < 9; ++line, ++digits) {
    value = value * 10 + (*line - '0');
  }
  if (value > kLargestNumber) return value;
  return std::nullopt;
}

// Checks each line against the lines before it, so of two clashing lines the later one is reported
// and names the earlier. entries[k] and lines[k] must be the same line: the entry holds the name
// already cut and converted for display, the line the raw bytes the tests run on.
void EntryFaults(const std::vector<PersonsEntry>& entries, const std::vector<std::string>& lines,
                 std::vector<TextFault>& faults, std::vector<TextFault>& warnings) {
  // Keyed by the number as reduced to 16 bits, not as written, because that is what the station
  // compares. Only numbers above 0 get in, since the others leave the loop before.
  std::map<int, int> first_line;
  std::map<std::string, int> line_of_name;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const PersonsEntry& entry = entries[k];
    const char* line = lines[k].c_str();
    // Blank lines stay in the entries but earn no fault.
    if (Trimmed(lines[k]).empty()) continue;
    if (const auto written = WrittenNumberBeyond16Bits(line)) {
      faults.push_back(
          {entry.line,
           entry.number <= 0
               ? text::TrFormat("the number {1} is above 32767: the station reads it as {2} and "
                                "never offers this line",
                                {text::Arg(*written), text::Arg(entry.number)})
               : text::TrFormat("the number {1} is above 32767: the station reads it as {2}",
                                {text::Arg(*written), text::Arg(entry.number)})});
      // Leaves before the next test, which would report the same line again as one without a
      // number. With the low 16 bits kept, 40000 becomes -25536 and stops here, while 70000
      // becomes 4464 and goes on to the tests below.
      if (entry.number <= 0) continue;
    }
    if (entry.number <= 0) {
      faults.push_back(
          {entry.line, text::TrFormat("\"{1}\" begins with no personal number "
                                      "above 0: the station never offers this line",
                                      {common::EscapeControls(text::Cp866ToUtf8(lines[k]))})});
      continue;
    }
    // emplace leaves an existing entry alone, so a third line with the number still names the
    // first. The line is not skipped afterwards: its name is checked as well.
    if (const auto [at, added] = first_line.emplace(entry.number, entry.line); !added) {
      faults.push_back(
          {entry.line, text::TrFormat("number {1} stands already on line {2}: the "
                                      "station offers only that one",
                                      {text::Arg(entry.number), text::Arg(at->second)})});
    }
    // Points into lines[k], which the search for stray digits below relies on: it runs from behind
    // the number up to this very pointer.
    const char* name = program::NameInLine(line);
    if (*name == '\0') {
      faults.push_back(
          {entry.line, text::TrFormat("number {1} has no name", {text::Arg(entry.number)})});
    } else if (const auto [at, added] = line_of_name.emplace(name, entry.line); !added) {
      warnings.push_back({entry.line, text::TrFormat("\"{1}\" stands on line {2} too: two persons "
                                                     "of one name, whom the station tells apart "
                                                     "by their numbers only",
                                                     {entry.name, text::Arg(at->second)})});
    }
    if (std::strpbrk(name, ";\t") != nullptr) {
      faults.push_back(
          {entry.line, text::TrFormat("the name \"{1}\" holds a ';' or a tab: the list was made "
                                      "from more columns than the number and the name (kvaltool "
                                      "persons import takes them under a header line)",
                                      {entry.name})});
    }
    // The run in front of the name: blanks, the number's digits, then
    // dots, blanks and tabs; any digit behind those was meant as the name's.
    const char* behind_number = line;
    while (*behind_number == ' ' || *behind_number == '\t') ++behind_number;
    while (*behind_number >= '0' && *behind_number <= '9') ++behind_number;
    // find_if returns its end, here the name, when no digit lies between. In "7. 2 Anna" the 2
    // stands behind the dot and before the name, so the line is reported.
    if (std::find_if(behind_number, name, [](char c) { return c >= '0' && c <= '9'; }) != name) {
      faults.push_back(
          {entry.line, text::TrFormat("digits in front of the name belong to the number's "
                                      "separator: the station shows the name as \"{1}\"",
                                      {entry.name})});
    }
    // One byte is one character in code page 866, so strlen counts characters. The raw name is
    // measured because entry.name is already cut to the limit.
    if (std::strlen(name) > static_cast<std::size_t>(program::kNameChars)) {
      faults.push_back({entry.line, text::TrFormat("the name has {1} characters: the station "
                                                   "keeps the first 37",
                                                   {text::Arg(std::strlen(name))})});
    }
  }
}

}  // namespace

// Goes over the file twice through one handle: first whole, for faults of the file itself, then
// from the start again line by line for the entries. When the file does not open, the result is
// empty with opened false.
PersonsReading ReadPersonsList(const char* dos_path) {
  PersonsReading reading;
  const std::int16_t handle = platform::OpenFile(dos_path, platform::OpenMode::ReadOnly);
  if (handle < 0) return reading;
  reading.opened = true;
  const std::string bytes = ReadToEnd(handle);
  // Comes before everything that treats the content as C strings, which a NUL would cut short. The
  // result then has opened true, this one fault and no entries.
  if (bytes.find('\0') != std::string::npos) {
    reading.faults.push_back({0, text::Tr("the file holds NUL bytes: it is no text file, and the "
                                          "station refuses it as a damaged list")});
    platform::CloseHandle(handle);
    return reading;
  }
  // Assigns rather than appends, so it has to stay ahead of the other file faults added below.
  reading.faults = TextFileFaults(bytes);
  // Without an end mark, find gives npos and substr takes the whole file. The view borrows from
  // bytes.
  const std::string_view content = std::string_view(bytes).substr(0, bytes.find(program::kEndMark));
  const auto high =
      std::find_if(content.begin(), content.end(), [](char c) { return (c & 0x80) != 0; });
  // Plain ASCII reads alike in these encodings, so only a byte above 0x7F raises the question. The
  // first such byte also gives the line to report.
  if (high != content.end() && !LooksLikeUtf8(content) &&
      DetectEncoding(content) == TextEncoding::Windows1251) {
    const EditorLineNumbers lines(bytes);
    reading.faults.push_back(
        {lines.At(static_cast<std::size_t>(high - content.begin())),
         text::Tr("the letters are Windows-1251 (as Windows programs save): the "
                  "station reads code page 866 and shows other letters "
                  "(kvaltool persons import converts the list)")});
  }
  const std::size_t first_mark = bytes.find(program::kEndMark);
  // Where the last 500 bytes begin: in a file of 2000 bytes that is 1500, so a mark at 1499 is
  // reported and one at 1500 is not. A file of 500 bytes or fewer gives 0 and is never reported.
  const std::size_t window = bytes.size() > kEndMarkWindow ? bytes.size() - kEndMarkWindow : 0;
  if (first_mark != std::string::npos && first_mark < window) {
    reading.faults.push_back(
        {0, text::TrFormat("the end mark (0x1A) at byte {1} stands more than 500 bytes before "
                           "the end: the station writes registrations behind it, where it never "
                           "reads them",
                           {text::Arg(first_mark)})});
  }

  // ReadToEnd has moved the handle through the file; the line reader needs it back at the start.
  platform::SeekHandle(handle, 0, platform::SeekOrigin::Start);
  const EditorLineNumbers numbers(bytes);
  std::vector<std::string> lines;
  char line[program::kLineLimit + 1] = {};
  for (bool at_end = false; !at_end;) {
    // Taken before the read, as the reader moves the position on. The byte offset, not a count of
    // lines read, gives the editor's line, so the two stay matched even where the reader divides
    // the text differently.
    const std::int32_t start = platform::SeekHandle(handle, 0, platform::SeekOrigin::Current);
    at_end = program::ReadTextLine(handle, line, program::kLineLimit) != 0;
    // The end may arrive together with text, when the last line has no line end; that line is
    // still kept and the loop stops after it.
    if (at_end && line[0] == '\0') break;
    PersonsEntry entry;
    entry.line = numbers.At(static_cast<std::size_t>(std::max<std::int32_t>(start, 0)));
    entry.number = program::NumberValue(line);
    // One byte longer than the copy and zeroed, because strncpy writes no terminator when the name
    // fills the limit.
    char name[program::kNameChars + 1] = {};
    std::strncpy(name, program::NameInLine(line), program::kNameChars);
    // Done before the escaping below, so a tab shows as a blank and not as an escape.
    std::replace(std::begin(name), std::end(name), '\t', ' ');
    // Line ends and other control bytes the station keeps inside a name
    // are shown, not obeyed.
    for (const char c : std::string_view(name)) {
      if (c == '\r' || c == '\n') {
        entry.name += c == '\r' ? "\\r" : "\\n";
      } else {
        entry.name += common::EscapeControls(text::Cp866ToUtf8(std::string_view(&c, 1)));
      }
    }
    char registration[16] = {};
    // The number right-aligned in five places, a dot and a tab: 12 gives three blanks, then "12."
    // and the tab. Only a line that begins with exactly these bytes counts as a registration, so a
    // typed "12. Anna" does not.
    std::snprintf(registration, sizeof registration, "%5d.\t", int{entry.number});
    entry.registration =
        entry.number > 0 && std::strncmp(line, registration, std::strlen(registration)) == 0;
    entry.text = line;
    reading.entries.push_back(std::move(entry));
    lines.emplace_back(line);
  }
  platform::CloseHandle(handle);
  EntryFaults(reading.entries, lines, reading.faults, reading.warnings);
  std::stable_sort(reading.faults.begin(), reading.faults.end(),
                   [](const TextFault& a, const TextFault& b) { return a.line < b.line; });
  return reading;
}

}  // namespace kv::tools
