// SPDX-License-Identifier: Apache-2.0
// A key pressed in a browser, as the PC's keyboard would give it: the
// browser's own keyboard layout decides the character (Cyrillic arrives as
// Cyrillic), and the window's key tables give the BIOS code.
#pragma once

#include <optional>
#include <string_view>

#include "machine/key_code.h"

namespace kv::host {

// A key message of a seat's page: "k", TAB, KeyboardEvent.key, TAB,
// KeyboardEvent.code, TAB, the modifiers held ("s", "c", "a" in any
// order). nullopt for a message of another kind, a key the PC's keyboard
// has no code for, or a character without a code page 866 byte.
std::optional<machine::KeyCode> KeyOfBrowserMessage(std::string_view message);

}  // namespace kv::host
