#include "app/program.h"
#include "host/front_end.h"
#include "host/run.h"
#if KV_HAVE_WINDOW
#include "host/window_loader.h"
#endif

int main(int argc, char** argv) {
#if KV_HAVE_WINDOW
  kv::host::RegisterFrontEnd(kv::host::Display::Window, kv::host::LoadWindowFrontEnd);
#endif
  kv::host::RegisterFrontEnd(kv::host::Display::Terminal, kv::host::MakeTerminalFrontEnd);
  return kv::host::RunHost(argc, argv, kv::program::KvalitorMain);
}
