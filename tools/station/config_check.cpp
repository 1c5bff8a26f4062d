// SPDX-License-Identifier: Apache-2.0
#include "tools/station/config_check.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <span>

#include "common/cp866.h"
#include "common/escaped_text.h"
#include "common/messages.h"
#include "common/whole_file.h"
#include "config/config_parameters.h"
#include "config/configuration.h"
#include "config/text_file.h"
#include "library/task_library.h"
#include "platform/dos_files.h"
#include "state/test_parameters.h"
#include "tools/files/atomic_file.h"
#include "tools/files/text_file_faults.h"
#include "tools/station/persons_list.h"

namespace kv::tools {

namespace {

// Reports how the station would read a configuration, by running the station's own loader on it,
// and rewrites configurations as code page 866 text. CheckConfiguration opens a StationSession,
// and within it Checker::Run loads the file, then reads it again through the global
// program::ConfigHandle; positions in that handle are turned into editor lines with the copy in
// bytes_. Faults go to the caller's notes as they are found, while the table of values and the
// station's start-up words are gathered in the report's text. FixConfiguration and
// EditConfiguration open no session; both end in WriteForTheStation, which refuses the whole text
// or replaces the file.
constexpr const char* kDefaultConfigName = "KVALCONF";

// The bytes of a file the station opens by a DOS path; nullopt when it
// cannot open it for reading.
std::optional<std::string> StationFileBytes(const char* dos_path) {
  const std::int16_t handle = platform::OpenFile(dos_path, platform::OpenMode::ReadOnly);
  // nullopt stands for a failed open alone, so an empty file still gets its report.
  if (handle < 0) return std::nullopt;
  std::string bytes = ReadToEnd(handle);
  platform::CloseHandle(handle);
  return bytes;
}

// Whether the station can open the output for writing or create it, as
// its report does (without creating anything here).
bool OutputWritable(const char* dos_path) {
  const std::int16_t handle = platform::OpenFile(dos_path, platform::OpenMode::ReadWrite);
  if (handle >= 0) {
    platform::CloseHandle(handle);
    return true;
  }
  const std::optional<std::filesystem::path> host = platform::ResolveDosPath(dos_path);
  // A name that exists but did not open cannot be helped by creating it, and a name that leads to
  // no host path has no place to be created in. What remains is a missing file, for which its
  // folder decides.
  if (!host || std::filesystem::exists(*host)) return false;
  // A bare file name has an empty parent path, which is no directory to the test below; "." stands
  // for the current folder.
  const std::filesystem::path folder = host->parent_path().empty() ? "." : host->parent_path();
  return std::filesystem::is_directory(folder) && ::access(folder.c_str(), W_OK) == 0;
}

// The parameter a line gives as the station matches it: the key in its
// first characters, ASCII letters in either case.
const program::ConfigParameter* ParameterOfLine(std::string_view line) {
  // The first row in table order whose whole key begins the line wins. Nothing needs to follow the
  // key: with a key ABC, the line "abcd 5" matches too. A key behind a blank does not match, which
  // CheckLines relies on.
  for (const program::ConfigParameter& parameter : program::ConfigParameterRows()) {
    const std::string_view name(parameter.Key);
    if (line.size() < name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      // The casts matter: letters of code page 866 are negative where char is signed, and
      // std::tolower is undefined for such values.
      same = std::tolower(static_cast<unsigned char>(line[i])) ==
             std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) return &parameter;
  }
  return nullptr;
}

// The name's last part in UTF-8 when it is UTF-8 that code page 866
// cannot hold: the characters it cannot; "" otherwise.
std::string Beyond866(const std::filesystem::path& host) {
  const std::string name = host.filename().string();
  if (!LooksLikeUtf8(name)) return "";
  std::string beyond;
  // DecodeUtf8 moves i behind the character it reads, so the loop has no step of its own. A
  // two-byte character at 3 leaves i at 5, and substr(3, 2) copies it whole.
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t at = i;
    if (!text::UnicodeToCp866(text::DecodeUtf8(name, i))) beyond += name.substr(at, i - at);
  }
  return beyond;
}

// The quotes make blanks at the end of a value visible in a message.
std::string Shown(const std::string& cp866) {
  return "\"" + common::EscapeControls(text::Cp866ToUtf8(cp866)) + "\"";
}

// Serves one check of one file. The session and the notes are held by reference and must outlive
// it. Run fills bytes_ and opens program::ConfigHandle before it calls KeyLine, CheckNames or
// CheckLines, which need both.
class Checker {
 public:
  Checker(const std::string& file, const StationSession& session, const common::Notes& faults)
      : file_(file), session_(session), faults_(faults) {}

  ConfigReport Run();

 private:
  void Fault(int line, const std::string& what) {
    faults_({ConfigName(), line, what});
    faulty_ = true;
  }
  // The name as the caller gave it, for messages; files are opened by program::ConfigFileName,
  // which the loader settles.
  std::string ConfigName() const { return file_.empty() ? kDefaultConfigName : file_; }
  // The line of the first one matching the key, or 0; the value in value.
  int KeyLine(const char* key, std::string& value);
  void CheckNames();
  void CheckLines();
  // Whether it found a fault; `shown` is the name as the message quotes it.
  bool CheckHostFile(const std::string& what, const char* dos_name, const std::string& shown);

  std::string file_;
  const StationSession& session_;
  // Offsets of program::ConfigHandle are looked up in these bytes, so they must be the content of
  // that same file.
  std::string bytes_;
  const common::Notes& faults_;
  bool faulty_ = false;
};

// The station's own search finds the key, and the place where it leaves the handle tells which
// line it took. A missing key gives 0 and leaves value as it was.
int Checker::KeyLine(const char* key, std::string& value) {
  char buffer[program::kLineLimit + 1] = {};
  if (program::FindConfigValue(key, buffer) != 0) return 0;
  value = buffer;
  // The position stands behind the line's end, or behind its 80th
  // character, or behind the end of the file.
  const std::int32_t behind =
      platform::SeekHandle(program::ConfigHandle, 0, platform::SeekOrigin::Current);
  std::size_t last = behind > 0 ? static_cast<std::size_t>(behind - 1) : 0;
  if (last > 0 && last - 1 < bytes_.size() && bytes_[last - 1] == '\r') --last;
  return EditorLineNumbers(bytes_).At(last);
}

void Checker::CheckNames() {
  for (const program::ConfigParameter& parameter : program::ConfigParameterRows()) {
    if (parameter.Kind != program::ParameterKind::Path) continue;
    const char* key = parameter.Key;
    std::string value;
    const int line = KeyLine(key, value);
    if (line == 0) continue;
    // For "A.TXT  " kept is 4 and the size 7, so 7 - 4 - 1 = 2 blanks are reported. A value of
    // blanks alone gives npos and no fault here.
    const std::size_t kept = value.find_last_not_of(' ');
    if (kept != std::string::npos && kept + 1 < value.size()) {
      Fault(line, text::TrFormat("{1} {2} ends in {3} blanks, which the station drops from the "
                                 "name as DOS does",
                                 {key, Shown(value), text::Arg(value.size() - kept - 1)}));
    }
    // The size counts blanks at the end as well. The message spells out 64 while the cut uses
    // kPathChars, so the two have to change together.
    if (value.size() > static_cast<std::size_t>(program::kPathChars)) {
      Fault(line, text::TrFormat(
                      "{1} has {2} characters: the station keeps the first 64, {3}",
                      {key, text::Arg(value.size()), Shown(value.substr(0, program::kPathChars))}));
    }
  }
}

// Each line as the station reads it: keys given twice, keys behind a
// blank, numbers followed by text the station ignores.
void Checker::CheckLines() {
  // The searches in KeyLine have moved the handle, so the walk through the lines begins with a
  // rewind.
  platform::SeekHandle(program::ConfigHandle, 0, platform::SeekOrigin::Start);
  const EditorLineNumbers numbers(bytes_);
  std::map<std::string, int> first_line;
  char line[program::kLineLimit + 1] = {};
  // The read that meets the end of the file may still have brought a line, so the flag is tested
  // only after that line has been checked.
  for (bool at_end = false; !at_end;) {
    // The position is taken before the read, so the number is that of the line's beginning. A line
    // longer than kLineLimit comes in pieces: each is checked as a line of its own, under the
    // number of the line it lies in.
    const std::int64_t start =
        platform::SeekHandle(program::ConfigHandle, 0, platform::SeekOrigin::Current);
    at_end = program::ReadTextLine(program::ConfigHandle, line, program::kLineLimit) != 0;
    const int number = numbers.At(static_cast<std::size_t>(std::max<std::int64_t>(start, 0)));
    const std::string_view text(line);
    if (const program::ConfigParameter* parameter = ParameterOfLine(text)) {
      const char* key = parameter->Key;
      const std::string shown_key = parameter->WrittenKey;
      // emplace leaves an entry that is already there alone, so a third occurrence still names the
      // first line. A repeated key gets this fault only, since its value has no effect.
      if (const auto [at, added] = first_line.emplace(key, number); !added) {
        Fault(number, text::TrFormat("{1} is given again: the station takes the first one, on "
                                     "line {2}, and ignores this one",
                                     {shown_key, text::Arg(at->second)}));
        continue;
      }
      if (parameter->Kind == program::ParameterKind::Path) continue;
      std::size_t at = std::strlen(key);
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
      const std::string value(text.substr(at));
      // Finds where the number ends. In "45 min" the digits stop at 2 and rest is 3, so the text
      // is reported; in "-5x" first_digit is 1, digits 2 and rest 2, also reported. "45" with
      // blanks alone behind it passes, and a value without digits is left to the table in Run.
      std::size_t digits = 0;
      while (digits < value.size() && (value[digits] == ' ' || value[digits] == '\t')) ++digits;
      if (digits < value.size() && (value[digits] == '+' || value[digits] == '-')) ++digits;
      const std::size_t first_digit = digits;
      while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
      const std::size_t rest = value.find_first_not_of(" \t", digits);
      if (digits == first_digit || rest == std::string::npos) continue;
      const std::int32_t read = program::ReadDecimal32(value.c_str());
      // The count that picks singular or plural is unsigned, so a negative number is raised to 0
      // for that choice; the message still shows the number as read.
      Fault(number,
            parameter->Seconds
                ? text::TrCount("{1} {2}: the station reads the number and ignores what follows "
                                "it: it counts as {3} second",
                                "{1} {2}: the station reads the number and ignores what follows "
                                "it: it counts as {3} seconds",
                                static_cast<unsigned long>(std::max(read, 0)),
                                {shown_key, Shown(value), text::Arg(read)})
                : text::TrFormat("{1} {2}: the station reads the number and ignores what "
                                 "follows it: it counts as {3}",
                                 {shown_key, Shown(value), text::Arg(read)}));
      continue;
    }
    const std::size_t first = text.find_first_not_of(" \t");
    // npos is greater than 0, so an empty line or one of blanks needs the second test; without it
    // substr would throw.
    if (first > 0 && first != std::string_view::npos) {
      if (const program::ConfigParameter* parameter = ParameterOfLine(text.substr(first))) {
        Fault(number, text::TrFormat("the line begins with a blank: the station finds no key "
                                     "behind it, so this {1} is not read (start the line with "
                                     "the key)",
                                     {parameter->WrittenKey}));
      }
    }
  }
}

// A file the station reaches by a DOS name: a DOS device, a host path that
// lies outside the station's drives, a host name code page 866 cannot hold.
bool Checker::CheckHostFile(const std::string& what, const char* dos_name,
                            const std::string& shown) {
  // An empty name stands for a parameter that is missing or was not read; there is nothing to look
  // for.
  if (dos_name[0] == '\0') return false;
  const std::string name(dos_name);
  // Devices come first, because such a name means the device whatever folder or extension it has.
  // For the message the folder and extension are cut off: DATA\con.txt is shown as CON.
  if (platform::DeviceNamed(name)) {
    const std::size_t folder = name.find_last_of("\\/");
    std::string device = name.substr(folder == std::string::npos ? 0 : folder + 1);
    device = device.substr(0, device.find_first_of(".:"));
    for (char& c : device) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Fault(0, text::TrFormat("{1} {2} is the DOS device {3}, not a file: the station reads the "
                            "device, in any folder and with any extension; rename the file",
                            {what, shown, device}));
    return true;
  }
  const std::optional<std::filesystem::path> resolved = platform::ResolveDosPath(name);
  std::string host_name = name;
  std::replace(host_name.begin(), host_name.end(), '\\', '/');
  std::error_code error;
  // The same name is now taken as an ordinary host path, to catch a file that the user can see but
  // the station cannot reach.
  const std::filesystem::path host = std::filesystem::absolute(host_name, error);
  const bool drive_letter = name.size() >= 2 && name[1] == ':';
  // A name with a drive letter has no meaning as a host path, so it is not tried as one.
  if (!drive_letter && !error && std::filesystem::is_regular_file(host, error)) {
    std::error_code same_error;
    // Files are compared by identity and not by path text, since two spellings or a link may lead
    // to one file. A comparison that fails counts as a different file.
    const bool same =
        resolved && std::filesystem::equivalent(*resolved, host, same_error) && !same_error;
    if (!same) {
      Fault(0, text::TrFormat("{1} {2} is a host file outside the station's drives (the "
                              "current folder, each --drive and the program's folder): the "
                              "station does not find it there; start the station in its folder "
                              "or give that folder as a drive with --drive",
                              {what, shown}));
      return true;
    }
  }
  if (resolved) {
    if (const std::string beyond = Beyond866(*resolved); !beyond.empty()) {
      Fault(0, text::TrFormat("{1} {2}: the host name \"{3}\" has characters that code page 866 "
                              "cannot hold ({4}), so the station can neither show nor name it; "
                              "rename the file with Russian or Latin letters",
                              {what, shown, resolved->filename().string(), beyond}));
      return true;
    }
  }
  return false;
}

// First the station loads the file, then its values are tabled, then names, lines and the files
// they lead to are checked, and last the station's own console text is added. A failed load does
// not end the check: whatever can still be told is told.
ConfigReport Checker::Run() {
  ConfigReport report;
  // The station keeps its state in globals, so it is reset before the load, lest values of an
  // earlier check show up in this one, and again at the end.
  program::ResetConfiguration();
  program::ResetTaskLibrary();
  std::string program_path;  // no folder beside a program to look in
  std::string argument = file_;
  // The loader takes writable char pointers, hence the two strings, which must live until it
  // returns. With no file given argc is 1, and the station chooses its default name itself.
  char* argv[] = {program_path.data(), argument.data(), nullptr};
  const std::int16_t argc = file_.empty() ? 1 : 2;
  std::int16_t loaded = -1;
  // Where the station would end its process the loader throws ProcessExit. It is caught here so
  // that the check goes on, and counts as a failed load like every result but 0.
  try {
    loaded = program::LoadConfiguration(argc, argv);
  } catch (const machine::ProcessExit&) {
    loaded = -1;
  }

  std::string out;
  // The result is not needed: the fault is already noted, and opening the file is tried in either
  // case.
  CheckHostFile(text::Tr("the configuration"), program::ConfigFileName,
                "\"" + common::EscapeControls(program::ConfigFileName) + "\"");
  const std::optional<std::string> bytes = StationFileBytes(program::ConfigFileName);
  if (!bytes) {
    out += ConfigName() + ": " + text::Tr("the station cannot open it") + "\n";
    if (platform::LeadsOutOfItsDrive(program::ConfigFileName)) {
      Fault(0, text::Tr("it is reached through a symbolic link out of its drive (or an absolute "
                        "one), which the station does not follow: give the folder the link "
                        "leads to with --drive"));
    }
  } else {
    bytes_ = *bytes;
    for (const TextFault& fault : TextFileFaults(bytes_)) Fault(fault.line, fault.what);
    // StationFileBytes has closed its own handle, and the station's search reads through this
    // global one, so the file is opened again. It stays open until CheckLines is done.
    program::ConfigHandle =
        platform::OpenFile(program::ConfigFileName, platform::OpenMode::ReadOnly);

    // A bound read now is the one the station read: each value a bound
    // reads is settled before that bound's row and not changed after it.
    const std::span<const program::ConfigParameter> parameters = program::ConfigParameterRows();
    out += ConfigName() + ": " + text::Tr("as the station reads it") + "\n";
    for (std::size_t k = 0; k < parameters.size(); ++k) {
      const program::ConfigParameter& parameter = parameters[k];
      const bool numeric = parameter.Kind == program::ParameterKind::Number;
      std::string value;
      const int line = KeyLine(parameter.Key, value);
      std::string from;
      // The first row is exempt, as its value is shown even after a failed load. The later rows
      // may hold values the load never reached, so they are shown empty.
      if (loaded != 0 && k > 0) {
        from = text::Tr("not read: the station stops before it");
      } else if (line == 0) {
        from = numeric ? text::Tr("missing: the default") : text::Tr("missing");
      } else if (numeric) {
        // The number is read from the line again, because the stored one may already be the
        // default that replaced it. Both bounds are themselves valid.
        const std::int32_t number = program::ReadDecimal32(value.c_str());
        const std::int32_t limit = program::BoundValue(parameter.Maximum);
        from = number < parameter.Minimum || number > limit
                   ? text::TrFormat(
                         "line {1}: {2} is invalid ({3} to {4}), replaced by the "
                         "default",
                         {text::Arg(line), Shown(value), text::Arg(parameter.Minimum),
                          text::Arg(limit)})
                   : text::TrFormat("line {1}", {text::Arg(line)});
      } else {
        from = text::TrFormat("line {1}", {text::Arg(line)});
      }
      std::string shown;
      // A stored number may be smaller than the written one by StoredLess; adding it gives the
      // number as the file has it. With StoredLess 1, a stored 4 is shown as 5.
      if (loaded == 0 || k == 0) {
        shown = numeric ? std::to_string(*parameter.Number + parameter.StoredLess)
                        : Shown(parameter.Path);
      }
      // Columns are counted in characters, since a Russian letter takes two bytes in UTF-8. A
      // quoted name of four such letters has 10 bytes but a width of 6, and gets 18 blanks to
      // reach 24. A longer value still gets one blank.
      std::size_t width = 0;
      for (std::size_t i = 0; i < shown.size();) {
        text::DecodeUtf8(shown, i);
        ++width;
      }
      char row[64] = {};
      std::snprintf(row, sizeof row, "  %-10s ", parameter.WrittenKey);
      out += row + shown + std::string(width < 24 ? 24 - width : 1, ' ') + from + "\n";
    }
    CheckNames();
    CheckLines();
    platform::CloseHandle(program::ConfigHandle);
    program::ConfigHandle = -1;

    // The library is named even when the station stops at it.
    const struct {
      const char* key;
      const char* name;
    } files[] = {{"LibName", program::LibName},
                 {"Persons", loaded == 0 ? program::Persons : ""},
                 {"Output", loaded == 0 ? program::Output : ""}};
    // This array and `named` run parallel to `files`, and the tests below use fixed places: 1 is
    // the persons list, 2 the output. Rows added to `files` must not move them.
    bool linked_out[std::size(files)] = {};
    for (std::size_t f = 0; f < std::size(files); ++f) {
      linked_out[f] = files[f].name[0] != '\0' && platform::LeadsOutOfItsDrive(files[f].name);
      if (linked_out[f]) {
        Fault(0, text::TrFormat("{1} {2} is reached through a symbolic link out of its drive (or "
                                "an absolute one), which the station does not follow, so it "
                                "cannot open it: give the folder the link leads to with --drive",
                                {files[f].key, Shown(files[f].name)}));
      }
    }
    // True where a fault already explains why the station misses the file, so that the checks
    // below do not add a second one about not opening it.
    bool named[std::size(files)] = {};
    for (std::size_t f = 0; f < std::size(files); ++f) {
      // A device output is named below.
      if (linked_out[f] || (f == 2 && platform::DeviceNamed(files[f].name))) continue;
      named[f] = CheckHostFile(files[f].key, files[f].name, Shown(files[f].name));
    }
    if (loaded == 0) {
      if (program::Persons[0] != '\0' && !linked_out[1] && !named[1]) {
        const PersonsReading persons = ReadPersonsList(program::Persons);
        if (!persons.opened) {
          Fault(0, text::TrFormat("the persons list {1} cannot be opened: the station says so "
                                  "to every candidate, who then types his name, and the first "
                                  "registration creates it",
                                  {Shown(program::Persons)}));
        }
        for (const TextFault& fault : persons.faults) {
          Fault(0, fault.line > 0 ? text::TrFormat("the persons list {1}, line {2}: {3}",
                                                   {Shown(program::Persons), text::Arg(fault.line),
                                                    fault.what})
                                  : text::TrFormat("the persons list {1}: {2}",
                                                   {Shown(program::Persons), fault.what}));
        }
      }
      const std::optional<platform::DosDevice> device = platform::DeviceNamed(program::Output);
      // The order of the cases counts: the second takes every device but Printer, so NoPrinter has
      // to be met before it. A working printer goes on to the last case and is tried like a file.
      if (device && *device == platform::DosDevice::NoPrinter) {
        Fault(0, text::TrFormat("the output {1} is a DOS device, not a file: a printer port with "
                                "no printer, which takes no table; the station keeps each in "
                                "kvalitor-spool/ beside the configuration; name a file (PRN or "
                                "LPT1 for the printer)",
                                {Shown(program::Output)}));
      } else if (device && *device != platform::DosDevice::Printer) {
        Fault(0, text::TrFormat("the output {1} is a DOS device, not a file: the station writes "
                                "every results table there and none is kept; name a file (PRN "
                                "or LPT1 for the printer)",
                                {Shown(program::Output)}));
      } else if (!linked_out[2] && !named[2] && !OutputWritable(program::Output)) {
        Fault(0, text::TrFormat("the output {1} can be neither opened nor created: the station "
                                "keeps each results table in kvalitor-spool/ beside the "
                                "configuration instead",
                                {Shown(program::Output)}));
      }
    }
  }

  program::ResetTaskLibrary();
  program::ResetConfiguration();

  const std::string said = session_.ConsoleText();
  if (!said.empty()) {
    out += text::Tr("The station says at start-up:") + std::string("\n");
    // Splits at LF and drops a CR before it. For "ab\r\ncd" the first end is 3, giving "ab", and
    // the next line starts at 4; there the text's size, 6, serves as the end, and 7 stops the
    // loop.
    for (std::size_t at = 0; at < said.size();) {
      std::size_t end = said.find('\n', at);
      if (end == std::string::npos) end = said.size();
      std::string line = said.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out += "  | " + common::EscapeControls(line) + "\n";
      at = end + 1;
    }
  }
  if (loaded != 0) {
    out += text::Tr(
               "The station does not start: it prints its help text and ends with exit "
               "code 10") +
           std::string("\n");
  }
  report.text = out;
  // Clean takes all three: a complete load, a station that said nothing at start-up, and no fault
  // noted.
  report.clean = loaded == 0 && said.empty() && !faulty_;
  return report;
}

}  // namespace

// The session is made before the Checker and outlives it, as the DOS paths of the whole check are
// resolved while it stands. An empty file name means the station's default one.
ConfigReport CheckConfiguration(const std::string& file, const std::vector<DriveFolder>& drives,
                                const common::Notes& faults) {
  const StationSession session(drives);
  return Checker(file, session, faults).Run();
}

namespace {

// Typographic characters take their plain forms in comments only: a
// value keeps what it says, or is refused.
bool IsComment(std::string_view utf8_line) {
  // A line counts as a comment when no key begins it, so a key behind a blank is a comment here
  // too, just as the station passes over it.
  return ParameterOfLine(utf8_line) == nullptr;
}

// The text as the station reads it written over the file, the original
// kept as FILE.bak: what was done, or why nothing was (behind what was
// replaced, when it was).
common::Outcome<ConfigWritten> WriteForTheStation(const std::string& path,
                                                  const std::string& original,
                                                  const std::string& text_bytes, bool end_mark) {
  common::Diagnostics said;
  FixedText fixed = FixTextFile(text_bytes, IsComment);
  // One refused line stops the whole rewrite. Nothing has been written by then, so the file stays
  // as it was.
  if (!fixed.refusals.empty()) {
    for (const TextFault& refusal : fixed.refusals)
      said.push_back({path, refusal.line, refusal.what});
    said.push_back(common::Said(text::TrFormat("{1} is not rewritten", {path})));
    return said;
  }
  // The end mark goes back as the last byte when the original held one, and is not doubled when
  // the text already ends in it.
  if (end_mark && (fixed.bytes.empty() || fixed.bytes.back() != program::kEndMark)) {
    fixed.bytes += program::kEndMark;
  }
  for (const TextFault& replaced : fixed.replaced)
    said.push_back({path, replaced.line, replaced.what});
  // Compared only once the end mark is in place; otherwise a file that is already right would seem
  // changed. Returning before the backup also keeps an earlier .bak from being overwritten when
  // nothing changes.
  if (fixed.bytes == original) {
    said.push_back({path, 0, text::Tr("code page 866 with CR LF already; not rewritten")});
    return ConfigWritten{std::move(said)};
  }
  const std::string backup = path + ".bak";
  std::error_code missing;
  const bool existed = std::filesystem::exists(path, missing);
  // Adds the reasons to `said` and returns a copy of the whole, so what was replaced is still
  // told. The first call below uses only the adding.
  const auto failed = [&said](const common::Diagnostics& why) {
    said.insert(said.end(), why.begin(), why.end());
    return said;
  };
  if (existed) {
    // The backup comes first, and its failure ends the work: an existing file is not replaced
    // before its original is kept. A .bak from an earlier rewrite is overwritten.
    if (const common::Outcome<void> kept = WriteFileAtomically(backup, original); !kept) {
      failed(kept.diagnostics());
      return failed({common::Said(text::TrFormat("{1} is not rewritten", {path}))});
    }
  }
  if (const common::Outcome<void> written = WriteFileAtomically(path, fixed.bytes); !written) {
    return failed(written.diagnostics());
  }
  said.push_back(
      {path, 0,
       existed
           ? text::TrFormat("rewritten as code page 866 with CR LF; the original is {1}", {backup})
           : std::string(text::Tr("written as code page 866 with CR LF"))});
  return ConfigWritten{std::move(said)};
}

// nullopt means the read failed and error says why; an empty file gives an empty string.
std::optional<std::string> FileText(const std::string& path, std::string& error) {
  const auto read = common::ReadWholeFile(path, error);
  if (!read) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(read->data()), read->size());
}

}  // namespace

// The file's own bytes serve both as the text to fix and as the original to compare with and back
// up. An end mark anywhere in them asks for one at the end.
common::Outcome<ConfigWritten> FixConfiguration(const std::string& path) {
  std::string error;
  const std::optional<std::string> original = FileText(path, error);
  if (!original) return common::Said(error);
  return WriteForTheStation(path, *original, *original,
                            original->find(program::kEndMark) != std::string::npos);
}

// The editor works on a UTF-8 copy, and the file itself is touched only in WriteForTheStation. The
// copy is removed when the editor fails or the text is taken, and kept when the text is refused or
// cannot be written, so that the work is not lost.
common::Outcome<ConfigWritten> EditConfiguration(const std::string& path,
                                                 const std::string& editor) {
  std::string error;
  std::error_code missing;
  const bool exists = std::filesystem::exists(path, missing);
  // A path that does not exist is edited as an empty text and so creates the file, without a
  // backup.
  const std::optional<std::string> original =
      exists ? FileText(path, error) : std::optional<std::string>(std::string());
  if (!original) return common::Said(error);

  // The copy to edit lies beside the file, so that it is kept where the
  // teacher finds it when what was written cannot be taken.
  const std::filesystem::path target(path);
  std::string copy_name =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX.txt")).string();
  // mkstemps fills in the X's within copy_name itself, so from here on it holds the real name. The
  // 4 is the length of ".txt" behind them and has to follow any change of that ending.
  const int fd = ::mkstemps(copy_name.data(), 4);
  if (fd < 0) {
    return common::Said(text::TrFormat("{1}: no copy to edit can be made beside it ({2})",
                                       {path, std::strerror(errno)}));
  }
  ::close(fd);
  const std::string editable = EditableText(*original);
  if (const common::Outcome<void> written = WriteFileAtomically(copy_name, editable); !written) {
    std::filesystem::remove(copy_name, missing);
    return written.diagnostics();
  }
  // The editor as a shell command, as $EDITOR is meant (e.g. "nano -w").
  const pid_t child = ::fork();
  if (child == 0) {
    // The path goes to the shell as $1 and not as part of the command, so blanks or quotes in it
    // stay plain characters. The "sh" before it in the call fills $0.
    const std::string command = editor + " \"$1\"";
    ::execl("/bin/sh", "sh", "-c", command.c_str(), "sh", copy_name.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait while the editor still runs; then it is begun again.
  while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const auto remove_copy = [&copy_name, &missing] { std::filesystem::remove(copy_name, missing); };
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    remove_copy();
    return common::Said(text::TrFormat(
        "{1}: the editor ({2}) did not end well; the file is not changed", {path, editor}));
  }
  // Read by name and not through a kept descriptor, since an editor may save by putting a new file
  // in place of the old one.
  const std::optional<std::string> edited = FileText(copy_name, error);
  if (!edited) {
    remove_copy();
    return common::Said(error);
  }
  // The second test lets plain ASCII pass whatever LooksLikeUtf8 says of it; only bytes from 0x80
  // up make the encoding matter.
  if (!LooksLikeUtf8(*edited) &&
      std::any_of(edited->begin(), edited->end(), [](char c) { return (c & 0x80) != 0; })) {
    return common::Said(
        text::TrFormat("{1}: the editor saved no UTF-8 text; the file is not changed, what "
                       "was written is kept in {2}",
                       {path, copy_name}));
  }
  // Whether an end mark is due depends on the original, so it comes back even if the edited text
  // has none.
  common::Outcome<ConfigWritten> written = WriteForTheStation(
      path, *original, *edited, original->find(program::kEndMark) != std::string::npos);
  if (!written) {
    common::Diagnostics why = written.diagnostics();
    why.push_back(common::Said(text::TrFormat("what was written is kept in {1}", {copy_name})));
    return why;
  }
  remove_copy();
  return written;
}

}  // namespace kv::tools
