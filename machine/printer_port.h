// SPDX-License-Identifier: Apache-2.0
// The first parallel port and the printer behind it. Its bytes go to the
// host destination: a file (appended to, in code page 866 unless told
// UTF-8), or a command that receives each job on its standard input (as
// UTF-8 unless told code page 866; for instance `lp -d QUEUE`), or
// nowhere, in which case the printer is not ready. A job that its
// destination does not take (a command that fails or runs past its time
// limit, a file that cannot be written, a host device) is kept as a file
// of its own in the spool folder, in UTF-8, to be printed later with `lp`.
// A command's own output (standard output and error) is appended to
// printer.log in the spool folder; whatever the command started is ended
// when it exits or runs out of time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kv::machine {

// BIOS printer status bits (int 17h): bit 7 not busy, bit 6 acknowledge,
// bit 5 out of paper, bit 4 selected, bit 3 I/O error, bit 0 time-out.
inline constexpr std::uint8_t kPrinterNotBusy = 0x80;
inline constexpr std::uint8_t kPrinterIoError = 0x08;

// A job that did not reach the printer.
// The printer command's log, in the spool folder.
inline constexpr std::string_view kCommandLogName = "printer.log";

// What the destination receives: the PC's bytes as they are, or turned
// into UTF-8.
enum class PrinterEncoding { Cp866, Utf8 };

struct FailedJob {
  std::string reason;             // for the operator, in English
  std::filesystem::path kept_in;  // empty: it could not be kept either
};

class PrinterPort {
 public:
  enum class Kind { None, File, Command };

  // "" no printer; "|COMMAND" a command; anything else a file path.
  void SetDestination(std::string_view destination);
  // nullopt: the destination's own default, code page 866 for a file and
  // UTF-8 for a command. Set after the destination.
  void SetEncoding(std::optional<PrinterEncoding> encoding);
  PrinterEncoding encoding() const { return encoding_; }
  // How long a command may take over a job before it is ended, and how
  // long a printer queue's readiness check may wait for the answer.
  void SetCommandTimeout(std::chrono::milliseconds timeout) { command_timeout_ = timeout; }
  // Where failed jobs are kept; made when the first one is.
  void SetSpoolFolder(const std::filesystem::path& folder) { spool_folder_ = folder; }
  Kind kind() const { return kind_; }
  const std::string& target() const { return target_; }

  // The BIOS initialise function: the status byte. Ready (bits 3 and 4
  // clear) when the destination accepts output now: a file that can be
  // opened for appending, a command whose queue is enabled and accepting.
  std::uint8_t Initialise();

  // A byte sent to the printer, code page 866.
  void Send(std::string_view cp866);
  // Ends the current job: a file is flushed, a command receives the job
  // (none is started once the operator has asked the run to end). A job
  // not taken is kept in the spool folder and leaves the port.
  std::optional<FailedJob> Flush();

  // The bytes of the job so far (code page 866), and those a file has not
  // taken yet (in the file's encoding).
  const std::string& job() const { return job_; }
  const std::string& pending() const { return pending_; }

 private:
  FailedJob Spool(std::string reason);

  // What the destination receives from `bytes` of the PC's.
  std::string Encoded(std::string_view bytes) const;

  Kind kind_ = Kind::None;
  PrinterEncoding encoding_ = PrinterEncoding::Cp866;
  std::string target_;
  std::string job_;
  std::string pending_;
  std::chrono::milliseconds command_timeout_{30'000};
  std::filesystem::path spool_folder_ = "kvalitor-spool";
};

}  // namespace kv::machine
