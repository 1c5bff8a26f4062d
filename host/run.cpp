// SPDX-License-Identifier: Apache-2.0
#include "host/run.h"

#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/cp866.h"
#include "common/exit_status.h"
#include "common/messages.h"
#include "common/own_executable.h"
#include "host/class_server_loader.h"
#include "host/configuration_folder.h"
#include "host/front_end.h"
#include "host/headless/headless.h"
#include "host/headless/key_script.h"
#include "host/operator_messages.h"
#include "host/options.h"
#include "host/snapshot.h"
#include "host/start_folder.h"
#include "host/station_status.h"
#include "host/transcript.h"
#include "machine/machine.h"
#include "platform/classroom.h"
#include "platform/dos_files.h"
#include "platform/results_spool.h"
#include "platform/session.h"

namespace kv::host {

namespace {

using common::kExitConfigurationFault;
using common::kExitInternalError;
using common::kExitWrongOption;

// The run's host link: the front end, with every console write also going
// to the transcript.
class RunLink : public machine::HostLink {
 public:
  RunLink(FrontEnd& front_end, Transcript& transcript, const std::string& status_path)
      : front_end_(front_end), transcript_(transcript), place_(StationPlaceJson()) {
    if (!status_path.empty()) status_file_.emplace(status_path);
  }
  void WaitForKey(machine::Machine& machine) override {
    ReportStatus();
    front_end_.WaitForKey(machine);
  }
  void IdlePoll(machine::Machine& machine) override {
    ReportStatus();
    front_end_.IdlePoll(machine);
  }
  void Sleep(machine::Machine& machine, std::chrono::microseconds delay) override {
    ReportStatus();
    front_end_.Sleep(machine, delay);
  }
  void ConsoleOutput(std::string_view cp866) override {
    transcript_.Write(cp866);
    front_end_.ConsoleOutput(cp866);
  }
  void OperatorNote(std::string_view cp866) override { front_end_.OperatorNote(cp866); }

  // Whenever the program waits, the status as it is then; a change goes to
  // the status file and to the front end.
  void ReportStatus() {
    std::string json = StationStatusJson(place_);
    if (json == status_) return;
    status_ = std::move(json);
    front_end_.StatusChanged(status_);
    if (!status_file_) return;
    const std::string error = status_file_->Update(status_);
    if (!error.empty() && !status_error_said_) {
      TellOperator("--status: " + error);
      status_error_said_ = true;
    }
  }

 private:
  FrontEnd& front_end_;
  Transcript& transcript_;
  std::optional<StatusFile> status_file_;
  const std::string place_;  // the status's folder, host and process
  std::string status_;
  bool status_error_said_ = false;
};

int WrongOption(const std::string& message) {
  TellOperator(message);
  return kExitWrongOption;
}

// The program's own full path, so that it finds its files beside itself.
std::string OwnPath(const char* argv0) {
  if (!common::OwnExecutable().empty()) return common::OwnExecutable().string();
  std::error_code error;
  const std::filesystem::path fallback = std::filesystem::absolute(argv0 ? argv0 : "", error);
  return error ? std::string(argv0 ? argv0 : "") : fallback.lexically_normal().string();
}

std::unique_ptr<FrontEnd> MakeFrontEnd(const HostOptions& options, Display display,
                                       std::string& error) {
  if (display == Display::Headless) {
    KeyScript script;
    if (!options.keys_path.empty()) {
      ParsedScript parsed = LoadKeyScript(options.keys_path);
      if (!parsed.error.empty()) {
        error = parsed.error;
        return nullptr;
      }
      script = std::move(parsed.script);
    }
    return std::make_unique<HeadlessFrontEnd>(std::move(script), options.snapshots_folder,
                                              TellOperator);
  }
  const FrontEndFactory factory = RegisteredFrontEnd(display);
  if (!factory) {
    error = display == Display::Window ? text::Tr("this build has no window display")
                                       : text::Tr("this build has no terminal display");
    return nullptr;
  }
  std::unique_ptr<FrontEnd> front_end = factory(options);
  if (!front_end) error = text::Tr("the display could not be made");
  return front_end;
}

void SetClock(const HostOptions& options, Display display, machine::Clock& clock) {
  // A clock that was asked for wins on any display. Without --clock only a headless run is
  // virtual, and that includes one that became headless for want of a terminal display.
  const bool is_virtual = options.clock == ClockChoice::Virtual ||
                          (options.clock == ClockChoice::Default && display == Display::Headless);
  if (is_virtual) {
    clock.SetVirtual(options.virtual_start.value_or(kDefaultVirtualStart));
  } else {
    clock.SetReal();
  }
}

// The run's machine in its session; gives the front end back, then the
// machine, however the program ended.
class RunScope {
 public:
  explicit RunScope(FrontEnd& front_end) : front_end_(front_end) {}
  ~RunScope() {
    // Finish is called only after a successful Start. This body runs before the members are
    // destroyed, so the machine and its session still exist for the front end.
    if (machine_ && started_) front_end_.Finish(*machine_);
  }
  // A session on this machine, which takes the services over from the last
  // machine's; the last machine goes after that.
  machine::Machine& PowerOn(std::unique_ptr<machine::Machine> machine) {
    // The new session is made while the old one still stands. Assigning session_ before machine_
    // ends the old session while its machine is alive; the other order would leave it a destroyed
    // machine. Moving the pointer does not move the machine, so the session's reference stays
    // valid.
    auto session = std::make_unique<platform::Session>(*machine);
    session_ = std::move(session);
    machine_ = std::move(machine);
    return *machine_;
  }
  void MarkStarted() { started_ = true; }

 private:
  FrontEnd& front_end_;
  std::unique_ptr<machine::Machine> machine_;
  // Declared after machine_ so that it is destroyed first, as a session must not outlive its
  // machine.
  std::unique_ptr<platform::Session> session_;
  bool started_ = false;
};

// A PC for one run of the program. The clock goes on from the previous
// machine's, as a PC's real-time clock keeps the time through a restart.
std::unique_ptr<machine::Machine> MakeMachine(const HostOptions& options, Display display,
                                              const machine::Machine* previous,
                                              machine::HostLink& link) {
  auto machine = std::make_unique<machine::Machine>();
  if (previous) {
    machine->clock = previous->clock;
  } else {
    SetClock(options, display, machine->clock);
  }
  machine->pool_kib = options.memory_kib;
  machine->printer.SetDestination(options.printer);
  machine->printer.SetEncoding(options.printer_encoding);
  machine->printer.SetCommandTimeout(std::chrono::seconds(options.printer_timeout_seconds));
  machine->host = &link;
  return machine;
}

// The folders of the bound machine's DOS drives, as the options give them,
// its printer's spool folder beside the configuration they lead to, and
// how the station meets the class.
void SetFolders(const HostOptions& options, const std::string& program_path,
                machine::Machine& machine) {
  SetDrives(options, program_path);
  const std::filesystem::path spool =
      ConfigurationFolder(options.program_arguments.empty()
                              ? std::nullopt
                              : std::optional<std::string>(options.program_arguments.front())) /
      "kvalitor-spool";
  machine.printer.SetSpoolFolder(spool);
  platform::SetResultsSpoolFolders({spool, StateSpoolFolder()});
  platform::SetPrivateClassroom(options.private_classroom);
}

int RunProgram(ProgramEntry entry, std::vector<std::string> arguments, machine::Machine& machine) {
  std::vector<char*> program_argv;
  for (std::string& argument : arguments) program_argv.push_back(argument.data());
  program_argv.push_back(nullptr);
  int exit_code = 0;
  try {
    exit_code = entry(static_cast<std::int16_t>(arguments.size()), program_argv.data());
  } catch (const machine::ProcessExit& exit) {
    exit_code = exit.code;
  } catch (const std::exception& failure) {
    TellOperator(text::TrFormat("internal error: {1}", {failure.what()}));
    exit_code = kExitInternalError;
  }
  // A job still open at the end is printed, or kept if it cannot be.
  if (const std::optional<machine::FailedJob> failed = machine.printer.Flush()) {
    const std::string kept =
        failed->kept_in.empty()
            ? "it could not be kept"
            : "it is kept in " + failed->kept_in.parent_path().filename().string() + "/" +
                  failed->kept_in.filename().string() + " beside the configuration";
    machine.host->OperatorNote("the printer job was not printed (" + failed->reason + "); " + kept);
  }
  return exit_code;
}

// A kiosk session after a configuration fault: its messages stay on the
// screen, keys do nothing, until the session is ended.
void HoldScreen(FrontEnd& front_end, machine::Machine& machine) {
  while (!front_end.SessionEnded()) {
    try {
      front_end.WaitForKey(machine);
    } catch (const machine::ProcessExit&) {
      // A closed window, say: the screen stays as long as the session.
    }
    // Reached after a normal wait and after a caught exit alike, so keys pressed at the held
    // screen do not pile up.
    machine.keyboard.Reset();
  }
}

// A configuration fault's text screen for the operator, its empty rows at
// the end left out; outside a kiosk session the screen stays until read.
void ShowFault(FrontEnd& front_end, machine::Machine& machine, bool kiosk) {
  std::string screen = TextScreenUtf8(machine);
  while (screen.ends_with("\n\n")) screen.pop_back();
  front_end.FaultScreen(screen);
  if (!kiosk) front_end.HoldFaultScreen(machine);
}

void LogRestart(int exit_code) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  TellOperator(text::TrFormat(
      "{1} the station ended with exit code {2}; started again for the next candidate",
      {stamp, text::Arg(exit_code)}));
}

}  // namespace

int RunHost(int argc, char** argv, ProgramEntry entry, ConfigurationReader reader) {
  const ParsedOptions parsed = ParseHostOptions(argc, argv);
  if (!parsed.error.empty()) return WrongOption(parsed.error);
  HostOptions options = parsed.options;
  if (options.help) {
    WriteStandardOutput(HostOptionsHelp());
    return common::kExitDone;
  }
  if (options.version) {
    WriteStandardOutput(std::string(kVersionText) + "\n");
    return common::kExitDone;
  }

  const std::string own_path = OwnPath(argc > 0 ? argv[0] : nullptr);
  Display display = ChooseDisplay(options, RegisteredFrontEnd(Display::Window) != nullptr);
  if (display == Display::Web) return RunClassServer(options, own_path);
  if (display == Display::Terminal && !options.display && !RegisteredFrontEnd(display)) {
    TellOperator(text::Tr("no terminal display in this build; running headless"));
    display = Display::Headless;
  }
  const EnteredFolder entered = EnterStartFolder(options);
  if (!entered.error.empty()) return WrongOption(entered.error);
  std::string error;
  std::unique_ptr<FrontEnd> front_end = MakeFrontEnd(options, display, error);
  if (!front_end) return WrongOption(error);

  Transcript transcript;
  if (!options.transcript_path.empty()) {
    error = transcript.Open(options.transcript_path);
    if (!error.empty()) return WrongOption(error);
  }

  std::vector<std::string> arguments;
  arguments.push_back(own_path);
  arguments.insert(arguments.end(), options.program_arguments.begin(),
                   options.program_arguments.end());
  if (reader) {
    for (const std::string& warning : ConfiguredFileWarnings(options, arguments, reader)) {
      TellOperator(warning);
    }
  }

  // The station sees host names as code page 866, as its file service
  // lists them: an argument in UTF-8 that code page 866 holds reaches it so.
  for (std::size_t k = 1; k < arguments.size(); ++k) {
    if (std::optional<std::string> cp866 = text::Utf8ToCp866(arguments[k])) {
      arguments[k] = std::move(*cp866);
    }
  }

  RunLink link(*front_end, transcript, options.status_path);
  int exit_code = 0;
  {
    RunScope scope(*front_end);
    machine::Machine* machine = &scope.PowerOn(MakeMachine(options, display, nullptr, link));
    SetFolders(options, arguments.front(), *machine);
    error = front_end->Start(*machine);
    if (!error.empty()) return WrongOption(error);
    scope.MarkStarted();
    for (;;) {
      if (StartFolderLacksConfiguration(options, entered, arguments.front())) {
        ShowHowToMakeTheStationFolder(options, entered,
                                      display == Display::Window && !options.kiosk);
        exit_code = kExitConfigurationFault;
      } else {
        exit_code = RunProgram(entry, arguments, *machine);
      }
      if (exit_code == kExitConfigurationFault && !front_end->SessionEnded()) {
        ShowFault(*front_end, *machine, options.kiosk);
      }
      if (!options.kiosk || front_end->SessionEnded()) break;
      if (exit_code == kExitConfigurationFault && display != Display::Headless) {
        HoldScreen(*front_end, *machine);
      }
      if (exit_code != common::kExitDone && exit_code != common::kExitAbandoned) break;
      LogRestart(exit_code);
      machine = &scope.PowerOn(MakeMachine(options, display, machine, link));
      SetFolders(options, arguments.front(), *machine);
      front_end->Restart(*machine);
    }
  }
  error = transcript.Close();
  if (!error.empty()) TellOperator(error);
  return exit_code;
}

}  // namespace kv::host
