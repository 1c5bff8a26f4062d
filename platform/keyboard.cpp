#include "platform/keyboard.h"

#include <cstddef>

#include "machine/machine.h"

namespace kv::platform {

namespace {

// Ctrl-Break leaves 0x0000 in the buffer; the keyboard services skip it.
constexpr KeyCode kCtrlBreak = 0x0000;

// The size of the job that a key-ready poll last failed to hand over. A
// poll comes about 60 times a second: it does not retry the same job (a
// printer command would be started each time), the next blocking read does.
std::size_t failed_job_bytes = 0;

// A printed table reaches its destination before the program waits.
void FlushPrinter(machine::Machine& pc) {
  if (!pc.printer.pending().empty()) pc.printer.Flush();
}

void FlushPrinterWhilePolling(machine::Machine& pc) {
  const std::size_t job_bytes = pc.printer.pending().size();
  if (job_bytes == 0 || job_bytes == failed_job_bytes) return;
  pc.printer.Flush();
  failed_job_bytes = pc.printer.pending().size();
}

void DropCtrlBreaks(machine::Machine& pc) {
  while (!pc.keyboard.Empty() && pc.keyboard.Peek() == kCtrlBreak) pc.keyboard.Pop();
}

}  // namespace

KeyCode ReadKey() {
  machine::Machine& pc = machine::Bound();
  for (;;) {
    DropCtrlBreaks(pc);
    if (!pc.keyboard.Empty()) return pc.keyboard.Pop();
    FlushPrinter(pc);
    // Without a host nobody can ever type: end the run as a script that ran
    // out of keys does.
    if (pc.host == nullptr) throw machine::ProcessExit{3};
    pc.host->WaitForKey(pc);
  }
}

bool KeyReady() {
  machine::Machine& pc = machine::Bound();
  DropCtrlBreaks(pc);
  if (!pc.keyboard.Empty()) return true;
  FlushPrinterWhilePolling(pc);
  if (pc.host == nullptr) return false;
  pc.host->IdlePoll(pc);
  DropCtrlBreaks(pc);
  return !pc.keyboard.Empty();
}

void PutBackKey(KeyCode key) {
  // The program's own three writes; nothing can interrupt them here.
  machine::Memory& memory = machine::Bound().memory;
  memory.SetWord(machine::kBiosDataArea + machine::kKeyboardHead, machine::kKeyboardStart);
  memory.SetWord(machine::kBiosDataArea + machine::kKeyboardStart, key);
  memory.SetWord(machine::kBiosDataArea + machine::kKeyboardTail, machine::kKeyboardStart + 2);
}

}  // namespace kv::platform
