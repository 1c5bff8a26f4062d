// SPDX-License-Identifier: Apache-2.0
// The BIOS keyboard services.
#pragma once

#include "machine/key_code.h"

namespace kv::platform {

using machine::KeyCode;

// Blocks until a key is there, removes it, returns it. Ctrl-Break (0x0000)
// is ignored.
KeyCode ReadKey();

// Whether a key waits, without removing it.
bool KeyReady();

// The key becomes the only waiting key: the three BIOS data area writes
// head (0x41A) = 0x1E, slot (0x41E) = key, tail (0x41C) = 0x20.
void PutBackKey(KeyCode key);

}  // namespace kv::platform
