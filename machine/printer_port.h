// The first parallel port and the printer behind it. Its bytes go to the
// host destination: a file (appended to), or a command that receives each
// job on its standard input as UTF-8 (for instance `lp -d QUEUE`), or
// nowhere, in which case the printer is not ready.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::machine {

// BIOS printer status bits (int 17h): bit 7 not busy, bit 6 acknowledge,
// bit 5 out of paper, bit 4 selected, bit 3 I/O error, bit 0 time-out.
inline constexpr std::uint8_t kPrinterNotBusy = 0x80;
inline constexpr std::uint8_t kPrinterIoError = 0x08;

class PrinterPort {
 public:
  enum class Kind { None, File, Command };

  // "" no printer; "|COMMAND" a command; anything else a file path.
  void SetDestination(std::string_view destination);
  Kind kind() const { return kind_; }
  const std::string& target() const { return target_; }

  // The BIOS initialise function: the status byte. Ready (bits 3 and 4
  // clear) when the destination accepts output now: a file that can be
  // opened for appending, a command whose queue is enabled and accepting.
  std::uint8_t Initialise();

  // A byte sent to the printer, code page 866.
  void Send(std::string_view cp866);
  // Ends the current job: a file is flushed, a command receives the job.
  void Flush();

  const std::string& pending() const { return pending_; }

 private:
  Kind kind_ = Kind::None;
  std::string target_;
  std::string pending_;
};

}  // namespace kv::machine
