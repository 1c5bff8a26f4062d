// SPDX-License-Identifier: Apache-2.0
// A small program on the platform services that drives the host end to
// end: it prints its command line and the time, asks for a word, shows a
// few bars in the 640 × 350 graphics mode, polls for a key and exits with a
// code made of the input: the word's length, plus 100 when the key was Esc.
#include <cstdint>
#include <cstring>

#include "common/cp866.h"
#include "host/run.h"
#include "machine/key_code.h"
#include "platform/console.h"
#include "platform/dos_memory.h"
#include "platform/far_memory.h"
#include "platform/graphics_kernel.h"
#include "platform/keyboard.h"
#include "platform/time_services.h"

namespace {

using namespace kv::literals;
namespace platform = kv::platform;

void* RequestBlock(std::uint16_t bytes) {
  const platform::AllocationResult block =
      platform::AllocateParagraphs(static_cast<std::uint16_t>((bytes + 15) / 16));
  return block.granted ? platform::HostPointer({0, block.segment}) : nullptr;
}

void ReleaseBlock(void* block, std::uint16_t /*bytes*/) {
  const std::uint8_t* base = platform::HostPointer({0, 0});
  const auto offset = static_cast<std::uint32_t>(static_cast<std::uint8_t*>(block) - base);
  platform::ReleaseParagraphs(static_cast<std::uint16_t>(offset / 16));
}

void PrintTime() {
  const platform::Date date = platform::GetDate();
  const platform::TimeOfDay time = platform::GetTimeOfDay();
  platform::Print("%04d-%02d-%02d %02d:%02d:%02d\n", date.year, date.month, date.day, time.hours,
                  time.minutes, time.seconds);
}

std::int16_t DemoMain(std::int16_t argc, char** argv) {
  platform::ClearScreen();
  platform::Print("argv0 %s\n", argv[0]);
  for (int i = 1; i < argc; ++i) platform::Print("arg%d %s\n", i, argv[i]);
  PrintTime();
  platform::SleepOneSecond();
  PrintTime();

  platform::WriteConsole("Слово: "_cp866);
  char word[41] = {};
  platform::ReadLine(word, 40);
  platform::Print("%s [%s]\n", "Введено"_cp866.data(), word);
  PrintTime();

  platform::SetGraphicsMemoryHooks(RequestBlock, ReleaseBlock);
  if (platform::RegisterLinkedDriver() < 0) return 20;
  std::int16_t driver = platform::kDriverEga;
  std::int16_t mode = platform::kModeEga640x350;
  platform::InitGraph(&driver, &mode, "");
  if (platform::GraphResult() != platform::kGrOk) return 21;
  platform::SetFillStyle(platform::FillPattern::Solid, 4);
  platform::Bar(0, 0, 99, 49);
  platform::SetFillStyle(platform::FillPattern::Solid, 14);
  platform::Bar(100, 50, 199, 99);
  platform::SetFillStyle(platform::FillPattern::Solid, 9);
  platform::Bar(540, 300, 639, 349);

  int polls = 0;
  while (!platform::KeyReady()) ++polls;
  const kv::machine::KeyCode key = platform::ReadKey();
  platform::CloseGraph();
  platform::Print("key %u polls %d\n", unsigned{key}, polls);
  PrintTime();
  return static_cast<std::int16_t>(std::strlen(word) + (key == kv::machine::kKeyEsc ? 100 : 0));
}

}  // namespace

int main(int argc, char** argv) {
  return kv::host::RunHost(argc, argv, DemoMain);
}
