// The terminal's keyboard as BIOS key codes: the bytes a terminal sends in
// raw mode (characters in UTF-8, control bytes, and the escape sequences of
// xterm, the Linux console and their kin for the editing and function
// keys, with their Shift/Ctrl/Alt forms) turned into KeyCodes. Cyrillic
// arrives as code page 866 with the scan code of its ЙЦУКЕН key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/special_keys.h"
#include "machine/key_code.h"

namespace kv::host {

class TerminalKeyDecoder {
 public:
  // Takes bytes read from the terminal and appends the keys they complete.
  // A sequence cut between two reads waits for the rest.
  void Feed(std::string_view bytes, std::vector<machine::KeyCode>& keys);

  // Esc alone and the start of a sequence look alike until the next byte:
  // when none has come for a short while, the waiting bytes are keys of
  // their own (Esc, then whatever followed it).
  void Flush(std::vector<machine::KeyCode>& keys);

  bool HasPending() const { return !pending_.empty(); }

  // Presses of Ctrl+Alt+End decoded since the last call (the BIOS gives no
  // code for them, so they are among no keys; see operator_exit.h).
  int TakeCtrlAltEnd() {
    const int presses = ctrl_alt_end_;
    ctrl_alt_end_ = 0;
    return presses;
  }

 private:
  // Decodes keys from the front of pending_; stops at an incomplete
  // sequence unless flushing.
  void Decode(std::vector<machine::KeyCode>& keys, bool flushing);

  void AddEditingKey(PcKey key, Modifiers modifiers, std::vector<machine::KeyCode>& keys);

  std::string pending_;
  int ctrl_alt_end_ = 0;
};

}  // namespace kv::host
