// SPDX-License-Identifier: Apache-2.0
#include "platform/keyboard.h"

#include <optional>
#include <string>

#include "common/cp866.h"
#include "common/exit_status.h"
#include "machine/machine.h"
#include "platform/console.h"

namespace kv::platform {

namespace {

using namespace kv::literals;

// Ctrl-Break leaves 0x0000 in the buffer; the keyboard services skip it.
constexpr KeyCode kCtrlBreak = 0x0000;

// A printed table reaches its destination before the program waits. A job
// that does not is kept in the spool folder, and the screen says so, as
// DOS says a device fault on the screen.
void FlushPrinter(machine::Machine& pc) {
  if (pc.printer.job().empty()) return;
  const std::optional<machine::FailedJob> failed = pc.printer.Flush();
  if (!failed) return;
  std::string note = "Принтер не напечатал таблицу"_cp866.data();
  if (failed->kept_in.empty()) {
    note += ", и сохранить её не удалось."_cp866;
  } else {
    note += ". Она сохранена в файле "_cp866;
    note += failed->kept_in.parent_path().filename().string() + "/" +
            failed->kept_in.filename().string();
    note += "\nрядом с файлом конфигурации."_cp866;
  }
  Print("\t!\t!\tОшибка!\n%s\n"_cp866.data(), note.c_str());
  NoteForOperator(note + " (" + failed->reason + ")");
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
    if (pc.host == nullptr) throw machine::ProcessExit{common::kExitScriptEnded};
    pc.host->WaitForKey(pc);
  }
}

bool KeyReady() {
  machine::Machine& pc = machine::Bound();
  DropCtrlBreaks(pc);
  if (!pc.keyboard.Empty()) return true;
  FlushPrinter(pc);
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
