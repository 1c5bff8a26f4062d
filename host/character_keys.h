// SPDX-License-Identifier: Apache-2.0
// The keys that type characters, as BIOS key codes: the US keyboard's scan
// codes, and the Russian ЙЦУКЕН layout on the same keys for Cyrillic; and
// the key script's names for keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "machine/key_code.h"

namespace kv::host {

// The key code that types a CP866 character: scan code of the key that
// carries it (Cyrillic on its ЙЦУКЕН position), character code the byte.
machine::KeyCode KeyForCharacter(std::uint8_t cp866);

// Named keys of the key script: Esc Enter KpEnter Tab Backspace Space Up
// Down Left Right Home End PgUp PgDn Ins Del F1..F12, or a hex code 0x1C0D.
std::optional<machine::KeyCode> KeyForName(std::string_view name);

}  // namespace kv::host
