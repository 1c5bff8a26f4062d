// SPDX-License-Identifier: Apache-2.0
#include "app/program.h"
#include "common/messages.h"
#include "config/configuration.h"
#include "host/front_end.h"
#include "host/run.h"
#include "host/web/seat_front_end.h"
#include "library/task_library.h"
#include "machine/machine.h"
#include "state/test_parameters.h"
#if KV_HAVE_WINDOW
#include "host/window_loader.h"
#endif

int main(int argc, char** argv) {
  kv::text::StartMessages();
#if KV_HAVE_WINDOW
  kv::host::RegisterFrontEnd(kv::host::Display::Window, kv::host::LoadWindowFrontEnd);
#endif
  kv::host::RegisterFrontEnd(kv::host::Display::Terminal, kv::host::MakeTerminalFrontEnd);
  kv::host::RegisterFrontEnd(kv::host::Display::Seat, kv::host::MakeSeatFrontEnd);
  // Each run, also a kiosk session's next, starts the program as a fresh
  // process would find it.
  return kv::host::RunHost(
      argc, argv,
      [](std::int16_t program_argc, char** program_argv) {
        kv::program::ResetProgram();
        return kv::program::KvalitorMain(program_argc, program_argv);
      },
      [](std::int16_t program_argc, char** program_argv, bool walk_records) {
        kv::program::ResetProgram();
        kv::program::WalkRecordsOnOpen = walk_records;
        std::int16_t loaded = -1;
        try {
          loaded = kv::program::LoadConfiguration(program_argc, program_argv);
        } catch (const kv::machine::ProcessExit&) {
          loaded = -1;
        }
        // The library is named even when it cannot be opened; the rest
        // only once the whole configuration is read.
        kv::host::ConfiguredNames names;
        names.library = kv::program::LibName;
        if (loaded == 0) {
          names.persons = kv::program::Persons;
          names.output = kv::program::Output;
        }
        kv::program::ResetProgram();
        return names;
      });
}
