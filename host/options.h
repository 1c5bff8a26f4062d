// SPDX-License-Identifier: Apache-2.0
// The host options: every argument that begins with `--` up to a lone `--`
// is the host's; the others, in order, are the program's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/drive_option.h"
#include "common/version.h"
#include "host/operator_exit.h"
#include "machine/clock.h"
#include "machine/printer_port.h"

namespace kv::host {

// Web: the class server, whose seats are stations in processes of their
// own; Seat: one of those stations, its screen and keyboard a socket to the
// server.
enum class Display { Window, Terminal, Headless, Web, Seat };
enum class ClockChoice { Default, Real, Virtual };
// How the terminal shows graphics modes: found out from the terminal, or
// Sixel pictures, the kitty graphics protocol, Unicode half blocks.
enum class TerminalGraphics { Auto, Sixel, Kitty, Blocks };

using common::DriveMapping;

inline constexpr std::uint32_t kDefaultMemoryKib = 560;
// The pool runs from segment 0x0800 up to the video window at 0xA000.
inline constexpr std::uint32_t kMaxMemoryKib = (0xA000 - 0x0800) * 16 / 1024;
inline constexpr int kMaxScale = 8;
// How long a printer command may take over a job before it is ended.
inline constexpr int kDefaultPrinterTimeoutSeconds = 30;
inline constexpr int kMaxPrinterTimeoutSeconds = 3600;
inline constexpr int kMaxSeats = 200;

// The moment a headless run's virtual clock starts at unless told.
inline constexpr machine::CivilTime kDefaultVirtualStart{2000, 1, 3, 9, 0, 0, 0, 1};

struct HostOptions {
  std::optional<Display> display;  // none: the default for this machine
  std::string keys_path;           // empty: no script
  ClockChoice clock = ClockChoice::Default;
  std::optional<machine::CivilTime> virtual_start;  // --clock=virtual:...
  std::string snapshots_folder;
  std::string transcript_path;
  std::uint32_t memory_kib = kDefaultMemoryKib;
  std::vector<DriveMapping> drives;
  // New files the station creates get their names in UTF-8 on the host
  // (--host-names=utf-8), not as their code page 866 bytes.
  bool utf8_host_names = false;
  std::string printer;  // "" none, "|COMMAND" a command, else a file
  // nullopt: the destination's default (code page 866 for a file, UTF-8
  // for a command).
  std::optional<machine::PrinterEncoding> printer_encoding;
  int printer_timeout_seconds = kDefaultPrinterTimeoutSeconds;
  bool fullscreen = false;
  int scale = 0;  // 0: the window's own choice
  // The station starts afresh whenever it ends with 0 or 1, until the
  // operator ends the session; the window is full screen.
  bool kiosk = false;
  // The chord that ends a kiosk session at the station's keyboard;
  // nullopt: none, only SIGTERM and SIGHUP end it.
  std::optional<ExitChord> kiosk_exit = ExitChord{};
  // Where the window's screenshot key writes; "": beside the configuration,
  // and in a kiosk session no screenshots at all.
  std::string screenshots_folder;
  TerminalGraphics terminal_graphics = TerminalGraphics::Auto;
  // The class server: where it listens, how many seats it runs.
  std::string listen_address = "127.0.0.1";
  std::uint16_t listen_port = 8080;
  int seats = 1;
  int seat_channel_fd = -1;     // a seat: its socket to the server
  std::string status_path;      // "" none: where the station's status goes
  std::string tls_certificate;  // the class server's HTTPS: PEM files
  std::string tls_key;
  // The folder the station starts in, `~/` expanded; "": the current one.
  std::string start_folder;
  // The next candidate's prompt on a cleared screen, and the persons list
  // not shown while it is searched.
  bool private_classroom = false;
  // Every host argument as given, for the server to hand on to its seats.
  std::vector<std::string> host_arguments;
  bool help = false;
  bool version = false;
  std::vector<std::string> program_arguments;
};

struct ParsedOptions {
  HostOptions options;
  std::string error;  // non-empty: the message for a wrong option
};

// Parses argv[1..argc-1]; argv[0] is not looked at.
ParsedOptions ParseHostOptions(int argc, const char* const* argv);

// The display the run uses: the one asked for, else the window when there
// is a graphical session and the window front end is built, else the
// terminal.
Display ChooseDisplay(const HostOptions& options, bool window_built);

// Whether a graphical session is there ($DISPLAY or $WAYLAND_DISPLAY).
bool GraphicalSessionPresent();

// A civil time from "YYYY-MM-DDTHH:MM:SS" (years 1980-2099, as DOS dates
// go), its day of the week filled in; nullopt when malformed or no such day.
std::optional<machine::CivilTime> ParseCivilTime(std::string_view text);

// The --help text.
std::string HostOptionsHelp();

// The name of every host option, without its `--`.
std::vector<std::string_view> HostOptionNames();

inline constexpr std::string_view kVersionText = common::kKvalitorVersionText;

}  // namespace kv::host
