#include "app/program.h"
#include "common/messages.h"
#include "host/front_end.h"
#include "host/run.h"
#if KV_HAVE_WINDOW
#include "host/window_loader.h"
#endif

int main(int argc, char** argv) {
  kv::text::StartMessages();
#if KV_HAVE_WINDOW
  kv::host::RegisterFrontEnd(kv::host::Display::Window, kv::host::LoadWindowFrontEnd);
#endif
  kv::host::RegisterFrontEnd(kv::host::Display::Terminal, kv::host::MakeTerminalFrontEnd);
  // Each run, also a kiosk session's next, starts the program as a fresh
  // process would find it.
  return kv::host::RunHost(argc, argv, [](std::int16_t program_argc, char** program_argv) {
    kv::program::ResetProgram();
    return kv::program::KvalitorMain(program_argc, program_argv);
  });
}
