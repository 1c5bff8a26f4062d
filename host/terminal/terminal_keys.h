// SPDX-License-Identifier: Apache-2.0
// The terminal's keyboard as BIOS key codes: the bytes a terminal sends in
// raw mode (characters in UTF-8, control bytes, and the escape sequences of
// xterm, the Linux console and their kin for the editing and function
// keys, with their Shift/Ctrl/Alt forms) turned into KeyCodes. Cyrillic
// arrives as code page 866 with the scan code of its ЙЦУКЕН key.
#pragma once

#include <string>
#include <string_view>
#include <utility>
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

  // An editing or function key pressed with Ctrl and Alt (the BIOS gives
  // no code for it, so it is among no keys; see operator_exit.h).
  struct ChordPress {
    PcKey key = PcKey::End;
    Modifiers modifiers;
  };
  // The presses decoded since the last call, in order.
  std::vector<ChordPress> TakeChordPresses() { return std::exchange(chord_presses_, {}); }

 private:
  // Decodes keys from the front of pending_; stops at an incomplete
  // sequence unless flushing.
  void Decode(std::vector<machine::KeyCode>& keys, bool flushing);

  void AddEditingKey(PcKey key, Modifiers modifiers, std::vector<machine::KeyCode>& keys);

  std::string pending_;
  std::vector<ChordPress> chord_presses_;
};

}  // namespace kv::host
