// SPDX-License-Identifier: Apache-2.0
#include "host/options.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/civil_date.h"
#include "common/drive_option.h"
#include "common/messages.h"

namespace kv::host {

using text::Quoted;

namespace {

// Reads the whole text as a decimal number. A minus sign is read, so the caller's range must rule
// out negative numbers; a plus sign or a blank in front is refused.
std::optional<long> WholeNumber(std::string_view text) {
  long value = 0;
  // Nine characters at most keep the value below 1,000,000,000, which fits a long and also the int
  // that WholeNumberIn makes of it.
  if (text.empty() || text.size() > 9) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use: for `12x` it reads 12 without an error,
  // and only the end position shows the rest.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The message for an option given without a value; `form` shows what belongs after the `=`, as in
// --scale=N.
std::string NeedsValue(std::string_view name, std::string_view form) {
  return text::TrFormat("--{1} needs a value: --{1}={2}", {name, form});
}

// A whole number from `lowest` to `highest`, or nullopt.
std::optional<int> WholeNumberIn(std::string_view text, long lowest, long highest) {
  const std::optional<long> number = WholeNumber(text);
  // The number is tested for presence first, since the two comparisons read it.
  if (!number || *number < lowest || *number > highest) return std::nullopt;
  return static_cast<int>(*number);
}

// One row of an option's table of words: the spelling on the command line and the value it stands
// for. Two rows may share a value, as utf-8 and utf8 do.
template <typename Value>
struct Choice {
  std::string_view text;
  Value value;
};

// The value of the choice spelled `text`, or nullopt.
template <typename Value, std::size_t kCount>
std::optional<Value> Chosen(std::string_view text, const Choice<Value> (&choices)[kCount]) {
  // The comparison is exact, capitals included: `CP866` does not find the row `cp866`.
  for (const Choice<Value>& choice : choices) {
    if (choice.text == text) return choice.value;
  }
  return std::nullopt;
}

// What follows the option's `=`, and whether it may be left out or empty.
enum class Takes : std::uint8_t {
  Nothing,   // a flag: no `=` at all
  Value,     // a value that is not empty
  AnyValue,  // the option says itself what it makes of an empty or absent one
};

// One host option. A flag sets its member; any other is applied by its
// function, which returns why the value is wrong, or "".
struct HostOption {
  // Without the leading `--`, which ApplyOption cuts off before it compares.
  std::string_view name;
  Takes takes = Takes::Value;
  // Read only for Takes::Value; the rows of the other two kinds leave it empty.
  std::string_view form;  // the value as "--NAME needs a value: --NAME=FORM" shows it
  // Set for Takes::Nothing alone. ApplyOption follows this pointer for a flag and `apply` for the
  // rest without a test for null, so each row must fill the one its kind needs.
  bool HostOptions::*flag = nullptr;
  std::string (*apply)(std::string_view value, HostOptions& options) = nullptr;
};

// Builds the row of a flag, so that its kind and its member pointer are always set together.
constexpr HostOption Flag(std::string_view name, bool HostOptions::*flag) {
  return {name, Takes::Nothing, {}, flag, nullptr};
}

// Sets the starting folder and refuses a path that exists but is no folder. A path that does not
// exist passes here.
std::string ApplyFolder(std::string_view value, HostOptions& options) {
  // A desktop entry's Exec= and a systemd unit's ExecStart= expand no
  // `~`: the option does.
  if (value == "~" || value.starts_with("~/")) {
    // Only `~` alone or before a slash is expanded; `~name` is kept as an ordinary path. HOME must
    // be absolute, or the result would depend on the current folder.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      return text::TrFormat("--folder: {1} needs $HOME, which is not set", {Quoted(value)});
    }
    // Only the `~` is dropped and the slash stays: with HOME=/home/user, `~/tests` becomes
    // /home/user/tests.
    options.start_folder = std::string(home) + std::string(value.substr(1));
  } else {
    options.start_folder = std::string(value);
  }
  // With an error code these calls report a failure instead of throwing, so an unreadable path
  // does not end the parse with an exception.
  std::error_code error;
  if (std::filesystem::exists(options.start_folder, error) &&
      !std::filesystem::is_directory(options.start_folder, error)) {
    return text::TrFormat("--folder: {1} is not a folder", {Quoted(options.start_folder)});
  }
  return "";
}

// Takes either spelling of UTF-8. The option is changed only once the word is known.
std::string ApplyPrinterEncoding(std::string_view value, HostOptions& options) {
  static constexpr Choice<machine::PrinterEncoding> kEncodings[] = {
      {"cp866", machine::PrinterEncoding::Cp866},
      {"utf-8", machine::PrinterEncoding::Utf8},
      {"utf8", machine::PrinterEncoding::Utf8},
  };
  const auto encoding = Chosen(value, kEncodings);
  if (!encoding) {
    return text::TrFormat("--printer-encoding: unknown encoding {1} (cp866 or utf-8)",
                          {Quoted(value)});
  }
  options.printer_encoding = *encoding;
  return "";
}

// ParseExitChord does the work and words the errors. For `none` it gives neither an error nor a
// chord, so the assignment clears whatever chord the options held.
std::string ApplyKioskExit(std::string_view value, HostOptions& options) {
  ParsedExitChord chord = ParseExitChord(value);
  if (!chord.error.empty()) return chord.error;
  options.kiosk_exit = chord.chord;
  return "";
}

// Picks the kind from the table; `auto` is a value of its own here, not yet resolved to one of the
// others.
std::string ApplyTerminalGraphics(std::string_view value, HostOptions& options) {
  static constexpr Choice<TerminalGraphics> kKinds[] = {
      {"auto", TerminalGraphics::Auto},
      {"sixel", TerminalGraphics::Sixel},
      {"kitty", TerminalGraphics::Kitty},
      {"blocks", TerminalGraphics::Blocks},
  };
  const auto kind = Chosen(value, kKinds);
  if (!kind) {
    return text::TrFormat("--terminal-graphics: unknown kind {1} (auto, sixel, kitty or blocks)",
                          {Quoted(value)});
  }
  options.terminal_graphics = *kind;
  return "";
}

// `seat` is accepted here although the message does not offer it; ParseHostOptions then demands
// that --seat-channel comes with it.
std::string ApplyDisplay(std::string_view value, HostOptions& options) {
  static constexpr Choice<Display> kDisplays[] = {
      {"window", Display::Window}, {"terminal", Display::Terminal}, {"headless", Display::Headless},
      {"web", Display::Web},       {"seat", Display::Seat},
  };
  const auto display = Chosen(value, kDisplays);
  if (!display) {
    return text::TrFormat("--display: unknown display {1} (window, terminal, headless or web)",
                          {Quoted(value)});
  }
  options.display = *display;
  return "";
}

std::string ApplyListen(std::string_view value, HostOptions& options) {
  // ADDRESS:PORT, [IPv6]:PORT or a port alone (on 127.0.0.1).
  const std::size_t colon = value.rfind(':');
  // The split is at the last colon because an IPv6 address has colons of its own: `[::1]:8080`
  // gives `[::1]` and 8080. With no colon at all the whole value is the port.
  std::string_view address = colon == std::string_view::npos ? "127.0.0.1" : value.substr(0, colon);
  const std::string_view port_text =
      colon == std::string_view::npos ? value : value.substr(colon + 1);
  // The brackets only mark where an IPv6 address ends, so `[::1]` is stored as `::1`.
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  // Port 0 is accepted; 65535 is the highest that fits the 16-bit member.
  const auto port = WholeNumberIn(port_text, 0, 65535);
  // `:8080` has a colon but nothing before it, so it is refused rather than given the default
  // address.
  if (address.empty() || !port) {
    return text::TrFormat("--listen: {1} is not ADDRESS:PORT, for instance --listen=127.0.0.1:8080",
                          {Quoted(value)});
  }
  options.listen_address = std::string(address);
  options.listen_port = static_cast<std::uint16_t>(*port);
  return "";
}

// An option whose value is kept as it stands.
template <std::string HostOptions::*kMember>
std::string ApplyText(std::string_view value, HostOptions& options) {
  options.*kMember = std::string(value);
  return "";
}

// At least one seat; the upper bound in the message comes from the same constant as the test.
std::string ApplySeats(std::string_view value, HostOptions& options) {
  const auto seats = WholeNumberIn(value, 1, kMaxSeats);
  if (!seats) {
    return text::TrFormat("--seats: {1} is not a whole number from 1 to {2}",
                          {Quoted(value), text::Arg(kMaxSeats)});
  }
  options.seats = *seats;
  return "";
}

// Takes the number of an open descriptor. It begins at 3 because 0, 1 and 2 are the standard
// streams. A missing or empty value gets the same answer as a wrong one.
std::string ApplySeatChannel(std::string_view value, HostOptions& options) {
  const auto fd = WholeNumberIn(value, 3, 1023);
  if (!fd) return text::Tr("--seat-channel is for the class server only");
  options.seat_channel_fd = *fd;
  return "";
}

std::string ApplyClock(std::string_view value, HostOptions& options) {
  if (value == "real") {
    options.clock = ClockChoice::Real;
    // A later --clock replaces an earlier one, so the start moment of an earlier `virtual:...`
    // must not stay behind.
    options.virtual_start.reset();
    return "";
  }
  constexpr std::string_view kVirtual = "virtual";
  // Only the beginning is compared here; what follows `virtual` is judged below.
  if (value.substr(0, kVirtual.size()) != kVirtual) {
    return text::TrFormat("--clock: {1} is neither real nor virtual[:YYYY-MM-DDTHH:MM:SS]",
                          {Quoted(value)});
  }
  const std::string_view rest = value.substr(kVirtual.size());
  options.clock = ClockChoice::Virtual;
  options.virtual_start.reset();
  // Plain `virtual` is complete: the clock is virtual and virtual_start stays unset.
  if (rest.empty()) return "";
  // `virtual:2000-01-03T09:00:00` leaves a rest that starts with the colon, and the moment is what
  // follows it. Without the colon, as in `virtually`, there is no moment to read and the error
  // quotes `ly`.
  const auto start = rest[0] == ':' ? ParseCivilTime(rest.substr(1)) : std::nullopt;
  if (!start) {
    return text::TrFormat("--clock: {1} is not a moment YYYY-MM-DDTHH:MM:SS (years 1980 to 2099)",
                          {Quoted(rest.substr(rest[0] == ':' ? 1 : 0))});
  }
  options.virtual_start = start;
  return "";
}

// The size is in KB and 0 is allowed. The limit shown in the message is the one tested.
std::string ApplyMemory(std::string_view value, HostOptions& options) {
  const auto kib = WholeNumberIn(value, 0, static_cast<long>(kMaxMemoryKib));
  if (!kib) {
    return text::TrFormat("--memory: {1} is not a size in KB from 0 to {2}",
                          {Quoted(value), text::Arg(kMaxMemoryKib)});
  }
  options.memory_kib = static_cast<std::uint32_t>(*kib);
  return "";
}

// An empty or absent value reaches this function too and gets this message, since the option's row
// says AnyValue.
std::string ApplyHostNames(std::string_view value, HostOptions& options) {
  if (value != "utf-8" && value != "cp866") {
    return text::TrFormat("--host-names: {1} is neither utf-8 nor cp866", {Quoted(value)});
  }
  options.utf8_host_names = value == "utf-8";
  return "";
}

// The last mapping of a letter counts.
std::string ApplyDrive(std::string_view value, HostOptions& options) {
  common::ParsedDrive parsed = common::ParseDriveOption(value);
  if (!parsed.error.empty()) return parsed.error;
  // The old mapping is removed and the new one goes to the end: C, D and then C again leaves D, C,
  // with one entry for each letter.
  std::erase_if(options.drives,
                [&](const DriveMapping& d) { return d.letter == parsed.drive.letter; });
  options.drives.push_back(std::move(parsed.drive));
  return "";
}

// A lone `|` names no command and counts as no value. The row says AnyValue so that this function
// can show both forms, FILE and '|COMMAND', in the message.
std::string ApplyPrinter(std::string_view value, HostOptions& options) {
  if (value.empty() || value == "|")
    return NeedsValue("printer", text::Tr("FILE or --printer='|COMMAND'"));
  options.printer = std::string(value);
  return "";
}

// Zero is refused, so a printer command always has at least one second.
std::string ApplyPrinterTimeout(std::string_view value, HostOptions& options) {
  const auto seconds = WholeNumberIn(value, 1, kMaxPrinterTimeoutSeconds);
  if (!seconds) {
    return text::TrFormat("--printer-timeout: {1} is not a number of seconds from 1 to {2}",
                          {Quoted(value), text::Arg(kMaxPrinterTimeoutSeconds)});
  }
  options.printer_timeout_seconds = *seconds;
  return "";
}

// A scale is a whole factor of at least 1; fractions such as 1.5 fail because WholeNumber stops at
// the point.
std::string ApplyScale(std::string_view value, HostOptions& options) {
  const auto scale = WholeNumberIn(value, 1, kMaxScale);
  if (!scale) {
    return text::TrFormat("--scale: {1} is not a whole number from 1 to {2}",
                          {Quoted(value), text::Arg(kMaxScale)});
  }
  options.scale = *scale;
  return "";
}

// Every host option once; HostOptionsHelp() describes them.
constexpr HostOption kHostOptions[] = {
    Flag("help", &HostOptions::help),
    Flag("version", &HostOptions::version),
    Flag("fullscreen", &HostOptions::fullscreen),
    Flag("kiosk", &HostOptions::kiosk),
    Flag("private", &HostOptions::private_classroom),
    {"folder", Takes::Value, "DIR", nullptr, ApplyFolder},
    {"printer-encoding", Takes::Value, "cp866|utf-8", nullptr, ApplyPrinterEncoding},
    {"kiosk-exit", Takes::Value, "none|CHORD", nullptr, ApplyKioskExit},
    {"terminal-graphics", Takes::Value, "auto|sixel|kitty|blocks", nullptr, ApplyTerminalGraphics},
    {"display", Takes::Value, "window|terminal|headless", nullptr, ApplyDisplay},
    {"listen", Takes::Value, "ADDRESS:PORT", nullptr, ApplyListen},
    {"tls-cert", Takes::Value, "FILE", nullptr, ApplyText<&HostOptions::tls_certificate>},
    {"tls-key", Takes::Value, "FILE", nullptr, ApplyText<&HostOptions::tls_key>},
    {"status", Takes::Value, "FILE", nullptr, ApplyText<&HostOptions::status_path>},
    {"seats", Takes::Value, "N", nullptr, ApplySeats},
    {"seat-channel", Takes::AnyValue, {}, nullptr, ApplySeatChannel},
    {"keys", Takes::Value, "FILE", nullptr, ApplyText<&HostOptions::keys_path>},
    {"clock", Takes::Value, "real|virtual[:YYYY-MM-DDTHH:MM:SS]", nullptr, ApplyClock},
    {"snapshots", Takes::Value, "DIR", nullptr, ApplyText<&HostOptions::snapshots_folder>},
    {"screenshots", Takes::Value, "DIR", nullptr, ApplyText<&HostOptions::screenshots_folder>},
    {"transcript", Takes::Value, "FILE", nullptr, ApplyText<&HostOptions::transcript_path>},
    {"memory", Takes::Value, "KB", nullptr, ApplyMemory},
    {"host-names", Takes::AnyValue, {}, nullptr, ApplyHostNames},
    {"drive", Takes::Value, "C:DIR", nullptr, ApplyDrive},
    {"printer", Takes::AnyValue, {}, nullptr, ApplyPrinter},
    {"printer-timeout", Takes::Value, "S", nullptr, ApplyPrinterTimeout},
    {"scale", Takes::Value, "N", nullptr, ApplyScale},
};

// One `--name[=value]` argument into the options; the error text, or "".
std::string ApplyOption(std::string_view argument, HostOptions& options) {
  // The first `=` divides name and value, so a value may hold more of them: `--drive=C:a=b` gives
  // the value `C:a=b`.
  const std::size_t equals = argument.find('=');
  const bool has_value = equals != std::string_view::npos;
  // The caller has checked the leading `--`. In `--scale=3` the `=` is at 7, so the name is the 5
  // characters from position 2.
  const std::string_view name = argument.substr(2, has_value ? equals - 2 : std::string_view::npos);
  const std::string_view value = has_value ? argument.substr(equals + 1) : std::string_view{};
  for (const HostOption& option : kHostOptions) {
    if (option.name != name) continue;
    switch (option.takes) {
      case Takes::Nothing:
        // Even an empty value counts: `--help=` is refused.
        if (has_value) return text::TrFormat("--{1} takes no value", {name});
        options.*option.flag = true;
        return "";
      case Takes::Value:
        // `--folder` and `--folder=` both arrive with an empty value, so one test covers them.
        if (value.empty()) return NeedsValue(name, option.form);
        break;
      case Takes::AnyValue:
        break;
    }
    return option.apply(value, options);
  }
  // The value is left out of the message, which names only the option that was not found.
  return text::TrFormat("unknown option {1} (see --help)",
                        {Quoted(argument.substr(0, has_value ? equals : argument.size()))});
}

}  // namespace

// Reads a moment in one fixed form of 19 characters: the date in 0 to 9, T at 10, the hours at 11,
// the minutes at 14 and the seconds at 17. Anything else, and any field out of range, gives
// nullopt.
std::optional<machine::CivilTime> ParseCivilTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS
  if (text.size() != 19 || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  const std::optional<common::CivilDate> date = common::ParseIsoDate(text.substr(0, 10));
  const auto hours = common::FixedDigits(text, 11, 2), minutes = common::FixedDigits(text, 14, 2),
             seconds = common::FixedDigits(text, 17, 2);
  // Each part must be present before the range test below reads it.
  if (!date || !hours || !minutes || !seconds) return std::nullopt;
  // The date's own validity is left to ParseIsoDate; here come the years and the time of day. A
  // leap second, 60, is refused.
  if (date->year < 1980 || date->year > 2099 || *hours > 23 || *minutes > 59 || *seconds > 59) {
    return std::nullopt;
  }
  machine::CivilTime time;
  time.year = date->year;
  time.month = date->month;
  time.day = date->day;
  time.hours = *hours;
  time.minutes = *minutes;
  time.seconds = *seconds;
  time.hundredths = 0;
  // Worked out from the date, so the weekday cannot disagree with it.
  time.day_of_week = common::DayOfWeek(common::DayNumber(*date));
  return time;
}

// Sorts the arguments into host options and program arguments and stops at the first error. The
// checks that involve several options come after the loop, so the order in which the options were
// given does not matter to them.
ParsedOptions ParseHostOptions(int argc, const char* const* argv) {
  ParsedOptions parsed;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // A single dash makes no host option: `-` and `-x` go to the program, as does everything after
    // `--`.
    if (options_ended || argument.size() < 2 || argument.substr(0, 2) != "--") {
      parsed.options.program_arguments.emplace_back(argument);
      continue;
    }
    // The first `--` is used up here and passed on to nobody; a second one is already behind the
    // end of the options and goes to the program.
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const std::string error = ApplyOption(argument, parsed.options);
    if (!error.empty()) {
      parsed.error = error;
      return parsed;
    }
    // Kept as typed, and only after the option was accepted.
    parsed.options.host_arguments.emplace_back(argument);
  }
  HostOptions& options = parsed.options;
  // True when exactly one of the two is given; both or neither pass.
  if (options.tls_certificate.empty() != options.tls_key.empty()) {
    parsed.error = text::Tr("--tls-cert and --tls-key go together");
    return parsed;
  }
  // Each needs the other: the seat display without a channel is refused, and so is a channel with
  // any other display. An unset display compares unequal to Seat, so it counts as another one.
  if ((options.display == Display::Seat) != (options.seat_channel_fd >= 0)) {
    parsed.error = text::Tr("--display=seat and --seat-channel are for the class server only");
    return parsed;
  }
  // A key script implies the headless display. Naming headless as well is allowed, and any other
  // display is a contradiction. This must follow the seat check, which looks at the display as the
  // user gave it.
  if (!options.keys_path.empty()) {
    if (options.display && *options.display != Display::Headless) {
      parsed.error = text::Tr("--keys runs headless; it does not go with another --display");
      return parsed;
    }
    options.display = Display::Headless;
  }
  if (options.kiosk) options.fullscreen = true;
  // Unlike --folder, these two must already exist when they are given. Testing them after the loop
  // means only the last value of a repeated option counts.
  for (const auto& [option, folder] :
       {std::pair<std::string_view, const std::string&>{"snapshots", options.snapshots_folder},
        {"screenshots", options.screenshots_folder}}) {
    // A path that cannot be examined counts as no folder here, since the call returns false
    // instead of throwing.
    std::error_code error;
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
      parsed.error = text::TrFormat("--{1}: {2} is not a folder", {option, Quoted(folder)});
      return parsed;
    }
  }
  return parsed;
}

// Goes by the environment alone and opens no connection: one of the two variables must be set and
// not empty, for X11 or for Wayland.
bool GraphicalSessionPresent() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// An explicit --display, or the headless one that --keys sets, is returned as it is, even when no
// window was built. Otherwise the window needs both the build and a graphical session.
Display ChooseDisplay(const HostOptions& options, bool window_built) {
  if (options.display) return *options.display;
  return window_built && GraphicalSessionPresent() ? Display::Window : Display::Terminal;
}

// The names in table order, without `--`. The views point at string literals and stay valid after
// the vector is gone.
std::vector<std::string_view> HostOptionNames() {
  std::vector<std::string_view> names;
  for (const HostOption& option : kHostOptions) names.push_back(option.name);
  return names;
}

// Written by hand, not made from kHostOptions, so a new option needs its lines here too. The
// defaults and limits are plain text as well: `at most 608` must follow kMaxMemoryKib. The seat
// display and --seat-channel are not listed, as they are for the class server only.
std::string HostOptionsHelp() {
  return text::Tr(
      "Usage: kvalitor [HOST OPTIONS] [CONFIG]\n"
      "\n"
      "Host options (anywhere on the line; `--` ends them):\n"
      "  --display=window|terminal|headless  where the screen and keyboard are\n"
      "                              (default: window when a display is there, else terminal)\n"
      "  --display=web --seats=N     the class server: N seats, each a station of its own,\n"
      "                              in browsers; the addresses are printed\n"
      "  --listen=ADDRESS:PORT       where the class server listens (default 127.0.0.1:8080)\n"
      "  --tls-cert=FILE --tls-key=FILE  the class server speaks HTTPS and WSS (PEM files)\n"
      "  --status=FILE               the station's status as JSON, replaced on each change\n"
      "  --keys=FILE                 run headless, typing the keys of this key script\n"
      "  --clock=real|virtual[:YYYY-MM-DDTHH:MM:SS]\n"
      "                              the host's clock, or virtual time from that moment\n"
      "                              (headless default: virtual, 2000-01-03T09:00:00)\n"
      "  --snapshots=DIR             where the script's snap items write their pictures\n"
      "  --transcript=FILE           everything written to the console, as UTF-8\n"
      "  --memory=KB                 free conventional memory for the program (default 560,\n"
      "                              at most 608)\n"
      "  --drive=C:DIR               map a DOS drive letter to a host folder (repeatable)\n"
      "  --host-names=utf-8|cp866    the host names of new files: in UTF-8, or as their\n"
      "                              code page 866 bytes (default cp866); existing files\n"
      "                              are found either way\n"
      "  --printer=FILE              the printer's output is appended to FILE\n"
      "  --printer='|COMMAND'        each print job goes to COMMAND's standard input\n"
      "                              (no --printer: the printer is not ready)\n"
      "  --printer-encoding=cp866|utf-8  what the printer's output is written in\n"
      "                              (default: cp866 for a FILE, utf-8 for a COMMAND)\n"
      "  --printer-timeout=S         a printer command still running after S seconds\n"
      "                              (default 30) is ended; a failed job is kept in\n"
      "                              kvalitor-spool/ beside the configuration\n"
      "  --fullscreen, --scale=N     window only: full screen, N times the PC's pixels\n"
      "                              (default: the largest that fits the display)\n"
      "  --kiosk                     start afresh for the next candidate whenever the\n"
      "                              station ends (not after a configuration fault);\n"
      "                              the window full screen; SIGTERM or SIGHUP end it\n"
      "  --folder=DIR                the folder the station starts in, its current folder\n"
      "                              and default drive (~/ is the home folder); when it\n"
      "                              has no KVALCONF the screen says how to make one\n"
      "  --private                   a private classroom: the next candidate's prompt on a\n"
      "                              cleared screen, the persons list never shown\n"
      "  --kiosk-exit=none|CHORD     the keys that end a kiosk session when pressed twice\n"
      "                              within 2 s (default ctrl+alt+end; e.g.\n"
      "                              ctrl+alt+shift+f12); none: only SIGTERM or SIGHUP\n"
      "  --screenshots=DIR           the window's Ctrl+F5 writes its screenshots in DIR\n"
      "                              (default: beside the configuration; in a kiosk\n"
      "                              session none without this option)\n"
      "  --terminal-graphics=auto|sixel|kitty|blocks\n"
      "                              how the terminal shows task pictures (default: auto,\n"
      "                              what the terminal answers it can; half blocks in\n"
      "                              tmux and screen)\n"
      "  --help, --version           this text; the version\n"
      "\n"
      "Exit codes: the program's own (0, 1, 10); 2 a wrong host option or key script;\n"
      "3 the key script ran out while the program waited for a key.\n");
}

}  // namespace kv::host
