// SPDX-License-Identifier: Apache-2.0
// The BIOS printer service.
#pragma once

#include <cstdint>

namespace kv::platform {

// Initialise printer port (0: the first parallel port); the character
// argument is not used by this function. Returns the status byte.
std::uint8_t PrinterInitialise(int port, std::uint8_t unused_character);

}  // namespace kv::platform
