/*
 * Loads a configuration with the station's own loader and reports what became of each parameter,
 * then searches the file again to name the line behind each value. CheckConfiguration sets up a
 * StationSession over the drive folders and runs one Checker inside it. The Checker works on the
 * globals of `program`, so it resets them before loading, reads what it needs, and resets them
 * again. Its report joins the parameter table, the station's console text and the collected
 * faults, in that order. FixConfiguration works apart from this: it rewrites a file's encoding and
 * line ends after keeping a backup.
 */
#include "tools/config_check.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

#include "common/cp866.h"
#include "common/messages.h"
#include "config/configuration.h"
#include "config/text_file.h"
#include "library/task_library.h"
#include "platform/dos_files.h"
#include "state/test_parameters.h"
#include "tools/atomic_file.h"
#include "tools/escaped_text.h"
#include "tools/persons_list.h"
#include "tools/text_file_faults.h"
#include "tools/whole_file.h"

namespace kv::tools {

namespace {

// Stands in for the name in messages when no file was given. The loader is not handed it: it gets
// no argument then.
constexpr const char* kDefaultConfigName = "KVALCONF";
// Nine hours (9 x 3600). It bounds TotalTime and ShowTime in the table; TaskTime is bounded by the
// loaded TotalTime instead.
constexpr std::int32_t kTimeLimitSeconds = 32400;

// A parameter as the station looks it up, and its value after loading.
struct Parameter {
  const char* key;
  bool numeric;
  std::int32_t limit;  // numeric only: the largest valid value
  std::string value;   // after loading
};

// The bytes of a file the station opens by a DOS path; nullopt when it
// cannot open it for reading.
std::optional<std::string> StationFileBytes(const char* dos_path) {
  const std::int16_t handle = platform::OpenFile(dos_path, platform::OpenMode::ReadOnly);
  // A negative handle means the open failed, so there is nothing to close.
  if (handle < 0) return std::nullopt;
  std::string bytes = ReadToEnd(handle);
  platform::CloseHandle(handle);
  return bytes;
}

// Whether the station can open the output for writing or create it, as
// its report does (without creating anything here).
bool OutputWritable(const char* dos_path) {
  // Opening for reading and writing proves the right to write without changing the file.
  const std::int16_t handle = platform::OpenFile(dos_path, platform::OpenMode::ReadWrite);
  if (handle >= 0) {
    platform::CloseHandle(handle);
    return true;
  }
  const std::optional<std::filesystem::path> host = platform::ResolveDosPath(dos_path);
  // The open has failed by now, so a file that exists is one the station cannot write. Only a
  // missing file goes on to the question whether it could be created.
  if (!host || std::filesystem::exists(*host)) return false;
  // A bare file name has an empty parent path, which is_directory would not accept, so "." takes
  // its place.
  const std::filesystem::path folder = host->parent_path().empty() ? "." : host->parent_path();
  return std::filesystem::is_directory(folder) && ::access(folder.c_str(), W_OK) == 0;
}

// Converts first and escapes afterwards, so the escaping works on the UTF-8 that is printed. The
// quotes make blanks at the end of a value visible.
std::string Shown(const std::string& cp866) {
  return "\"" + EscapeControls(text::Cp866ToUtf8(cp866)) + "\"";
}

// Made for one Run: faults_ is added to and not cleared, and bytes_ belongs to the file of that
// run.
class Checker {
 public:
  Checker(const std::string& file, const StationSession& session)
      : file_(file), session_(session) {}

  ConfigReport Run();

 private:
  void Fault(int line, const std::string& what) {
    faults_ += ConfigName() + (line > 0 ? ":" + std::to_string(line) : "") + ": " + what + "\n";
  }
  std::string ConfigName() const { return file_.empty() ? kDefaultConfigName : file_; }
  // The line of the first one matching the key, or 0; the value in value.
  int KeyLine(const char* key, std::string& value);
  void CheckNames();

  std::string file_;
  // A reference, so the session must outlive the Checker; CheckConfiguration keeps both in one
  // call.
  const StationSession& session_;
  std::string bytes_;
  std::string faults_;
};

// Lets the station's own search find the key, then works out the line from where the file position
// was left. It therefore needs program::ConfigHandle open and bytes_ filled with the same file.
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

// Works on the values as written in the file, since the loaded names may already have been cut. It
// calls KeyLine and so must run before Run closes the handle.
void Checker::CheckNames() {
  for (const char* key : {"Libname", "Persons", "Output"}) {
    std::string value;
    const int line = KeyLine(key, value);
    if (line == 0) continue;
    // "KVAL.TSK" followed by two blanks has 10 characters with the last non-blank at 7, which
    // gives 10 - 7 - 1 = 2. A value of blanks alone yields npos and is passed over.
    const std::size_t kept = value.find_last_not_of(' ');
    if (kept != std::string::npos && kept + 1 < value.size()) {
      Fault(line, text::TrFormat("{1} {2} ends in {3} blanks, which the station drops from the "
                                 "name as DOS does",
                                 {key, Shown(value), text::Arg(value.size() - kept - 1)}));
    }
    // Blanks at the end count towards the length, so one name can earn both faults. The message
    // spells out 64 while the cut uses kPathChars: the two have to change together.
    if (value.size() > static_cast<std::size_t>(program::kPathChars)) {
      Fault(line, text::TrFormat(
                      "{1} has {2} characters: the station keeps the first 64, {3}",
                      {key, text::Arg(value.size()), Shown(value.substr(0, program::kPathChars))}));
    }
  }
}

ConfigReport Checker::Run() {
  ConfigReport report;
  // The configuration and the library live in globals, so values left by an earlier check would
  // otherwise show up as this file's.
  program::ResetConfiguration();
  program::ResetTaskLibrary();
  std::string program_path;  // no folder beside a program to look in
  std::string argument = file_;
  // The loader takes a main-style argv of writable strings, which these locals own for the length
  // of the call. Without a file name argc is 1, so the empty argument lies outside the count.
  char* argv[] = {program_path.data(), argument.data(), nullptr};
  const std::int16_t argc = file_.empty() ? 1 : 2;
  std::int16_t loaded = -1;
  // The loader may end the station by throwing ProcessExit. Catching it here keeps the checker
  // running, so that it can still report how far the station got.
  try {
    loaded = program::LoadConfiguration(argc, argv);
  } catch (const machine::ProcessExit&) {
    loaded = -1;
  }

  std::string out;
  const std::optional<std::string> bytes = StationFileBytes(program::ConfigFileName);
  if (!bytes) {
    out += ConfigName() + ": " + text::Tr("the station cannot open it") + "\n";
    if (platform::LeadsOutOfItsDrive(program::ConfigFileName)) {
      Fault(0, text::Tr("it is reached through a symbolic link out of its drive (or an absolute "
                        "one), which the station does not follow: give the folder the link "
                        "leads to with --drive"));
    }
  } else {
    // Must be set before the first KeyLine, which turns file offsets into line numbers with these
    // bytes.
    bytes_ = *bytes;
    for (const TextFault& fault : TextFileFaults(bytes_)) Fault(fault.line, fault.what);
    program::ConfigHandle =
        platform::OpenFile(program::ConfigFileName, platform::OpenMode::ReadOnly);

    // The limits come from the loaded values: with ManyTask at 20, a Mark5 of 25 is shown as
    // outside 1 to 20. ShowVerdict is one less than the number written in the file, hence the + 1.
    // The library must stay the first row, because the loop treats k == 0 apart.
    std::vector<Parameter> parameters = {
        {"Libname", false, 0, program::LibName},
        {"ManyTask", true, program::LibraryTaskCount, std::to_string(program::ManyTask)},
        {"Mark3", true, program::ManyTask, std::to_string(program::MarkThreshold[0])},
        {"Mark4", true, program::ManyTask, std::to_string(program::MarkThreshold[1])},
        {"Mark5", true, program::ManyTask, std::to_string(program::MarkThreshold[2])},
        {"TotalTime", true, kTimeLimitSeconds, std::to_string(program::TotalTime)},
        {"TaskTime", true, program::TotalTime, std::to_string(program::TaskTime)},
        {"ShowTime", true, kTimeLimitSeconds, std::to_string(program::ShowTime)},
        {"Persons", false, 0, program::Persons},
        {"Output", false, 0, program::Output},
        {"Show-Yes", true, 2, std::to_string(program::ShowVerdict + 1)},
    };
    out += ConfigName() + ": " + text::Tr("as the station reads it") + "\n";
    for (std::size_t k = 0; k < parameters.size(); ++k) {
      const Parameter& parameter = parameters[k];
      std::string value;
      const int line = KeyLine(parameter.key, value);
      std::string from;
      // After a failed load only the library row can be relied on, so the other rows say that they
      // were not read and show no value.
      if (loaded != 0 && k > 0) {
        from = text::Tr("not read: the station stops before it");
      } else if (line == 0) {
        from = parameter.numeric ? text::Tr("missing: the default") : text::Tr("missing");
      } else if (parameter.numeric) {
        // The loaded value alone does not tell a default from a number written in the file, so the
        // file's text is read and tested again. Show-Yes 3 fails against its limit of 2 and is
        // reported with its line and the range 1 to 2.
        const std::int32_t number = program::ReadDecimal32(value.c_str());
        from = number < 1 || number > parameter.limit
                   ? text::TrFormat("line {1}: {2} is invalid (1 to {3}), replaced by the default",
                                    {text::Arg(line), Shown(value), text::Arg(parameter.limit)})
                   : text::TrFormat("line {1}", {text::Arg(line)});
      } else {
        from = text::TrFormat("line {1}", {text::Arg(line)});
      }
      std::string shown;
      if (loaded == 0 || k == 0)
        shown = parameter.numeric ? parameter.value : Shown(parameter.value);
      std::size_t width = 0;
      // DecodeUtf8 moves i past one whole character, so width counts characters. Counting bytes
      // would push the last column out of line for Cyrillic names, whose letters take two bytes
      // each.
      for (std::size_t i = 0; i < shown.size();) {
        text::DecodeUtf8(shown, i);
        ++width;
      }
      char row[64] = {};
      std::snprintf(row, sizeof row, "  %-10s ", k == 0 ? "LibName" : parameter.key);
      // Pads the value to 24 columns: a width of 9 gets 15 blanks. A value of 24 or more still
      // gets one blank, so it does not run into the next column.
      out += row + shown + std::string(width < 24 ? 24 - width : 1, ' ') + from + "\n";
    }
    CheckNames();
    // KeyLine depends on this handle, so it is closed once the table and CheckNames are done.
    platform::CloseHandle(program::ConfigHandle);
    program::ConfigHandle = -1;

    // The library is named even when the station stops at it.
    const struct {
      const char* key;
      const char* name;
    } files[] = {{"LibName", program::LibName},
                 {"Persons", loaded == 0 ? program::Persons : ""},
                 {"Output", loaded == 0 ? program::Output : ""}};
    // Indexed like files: 1 is the persons list and 2 the output. The checks below use these
    // numbers, so the order of the rows matters.
    bool linked_out[std::size(files)] = {};
    for (std::size_t f = 0; f < std::size(files); ++f) {
      // An empty name, as for the two files after a failed load, is not looked up at all.
      linked_out[f] = files[f].name[0] != '\0' && platform::LeadsOutOfItsDrive(files[f].name);
      if (linked_out[f]) {
        Fault(0, text::TrFormat("{1} {2} is reached through a symbolic link out of its drive (or "
                                "an absolute one), which the station does not follow, so it "
                                "cannot open it: give the folder the link leads to with --drive",
                                {files[f].key, Shown(files[f].name)}));
      }
    }
    if (loaded == 0) {
      // A list behind an outward link has been reported above, so it does not get a second fault
      // for failing to open.
      if (program::Persons[0] != '\0' && !linked_out[1]) {
        const PersonsReading persons = ReadPersonsList(program::Persons);
        if (!persons.opened) {
          Fault(0, text::TrFormat("the persons list {1} cannot be opened: the station says so "
                                  "to every candidate, who then types his name, and the first "
                                  "registration creates it",
                                  {Shown(program::Persons)}));
        }
        for (const TextFault& fault : persons.faults) {
          // Fault is given 0 because its line number would be read as one of the configuration.
          // The line within the persons list goes into the text instead.
          Fault(0, fault.line > 0 ? text::TrFormat("the persons list {1}, line {2}: {3}",
                                                   {Shown(program::Persons), text::Arg(fault.line),
                                                    fault.what})
                                  : text::TrFormat("the persons list {1}: {2}",
                                                   {Shown(program::Persons), fault.what}));
        }
      }
      // Device names are sorted out before the file check. A device that is a working printer
      // passes the first two branches and is then put to OutputWritable like a file.
      const std::optional<platform::DosDevice> device = platform::DeviceNamed(program::Output);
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
      } else if (!linked_out[2] && !OutputWritable(program::Output)) {
        Fault(0, text::TrFormat("the output {1} can be neither opened nor created: the station "
                                "keeps each results table in kvalitor-spool/ beside the "
                                "configuration instead",
                                {Shown(program::Output)}));
      }
    }
  }

  // Nothing below reads the program globals any more, so they can be cleared for the next check.
  program::ResetTaskLibrary();
  program::ResetConfiguration();

  const std::string said = session_.ConsoleText();
  if (!said.empty()) {
    out += text::Tr("The station says at start-up:") + std::string("\n");
    // A last line without LF ends at the end of the text, and an LF at the very end adds no empty
    // line. "a\r\nb" gives "a" and "b": the next start is 3, then 5, which ends the loop.
    for (std::size_t at = 0; at < said.size();) {
      std::size_t end = said.find('\n', at);
      if (end == std::string::npos) end = said.size();
      std::string line = said.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out += "  | " + EscapeControls(line) + "\n";
      at = end + 1;
    }
  }
  if (loaded != 0) {
    out += text::Tr(
               "The station does not start: it prints its help text and ends with exit "
               "code 10") +
           std::string("\n");
  }
  report.text = out + faults_;
  // Any console output at start-up counts against a clean result, even when the configuration
  // loaded and no fault was found.
  report.clean = loaded == 0 && said.empty() && faults_.empty();
  return report;
}

}  // namespace

// The session is made before the Checker and lasts until Run has returned.
ConfigReport CheckConfiguration(const std::string& file, const std::vector<DriveFolder>& drives) {
  const StationSession session(drives);
  return Checker(file, session).Run();
}

// `done` means that the file has the wanted form, whether it was rewritten or had it already. The
// other early returns leave it false and put the reason in text.
ConfigFix FixConfiguration(const std::string& path) {
  ConfigFix fix;
  std::string error;
  const auto read = ReadWholeFile(path, error);
  if (!read) {
    fix.text = error + "\n";
    return fix;
  }
  const std::string original(reinterpret_cast<const char*>(read->data()), read->size());
  const FixedText fixed = FixTextFile(original);
  // One refusal stops the whole rewrite, but all of them are listed first, so they can be
  // corrected together.
  if (!fixed.refusals.empty()) {
    for (const TextFault& refusal : fixed.refusals) {
      fix.text += path + ":" + std::to_string(refusal.line) + ": " + refusal.what + "\n";
    }
    fix.text += text::TrFormat("{1} is not rewritten", {path}) + "\n";
    return fix;
  }
  // Returning here also protects the backup: a second run over a converted file would otherwise
  // replace the .bak of the original with the converted text.
  if (fixed.bytes == original) {
    fix.text = path + ": " + text::Tr("code page 866 with CR LF already; not rewritten") + "\n";
    fix.done = true;
    return fix;
  }
  const std::string backup = path + ".bak";
  // The backup comes first, and without it the file is left alone. The result is an error text, so
  // an empty string means success.
  if (const std::string failed = WriteFileAtomically(backup, original); !failed.empty()) {
    fix.text = failed + "\n" + text::TrFormat("{1} is not rewritten", {path}) + "\n";
    return fix;
  }
  if (const std::string failed = WriteFileAtomically(path, fixed.bytes); !failed.empty()) {
    fix.text = failed + "\n";
    return fix;
  }
  fix.text =
      path + ": " +
      text::TrFormat("rewritten as code page 866 with CR LF; the original is {1}", {backup}) + "\n";
  fix.done = true;
  return fix;
}

}  // namespace kv::tools
