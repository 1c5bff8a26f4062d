// SPDX-License-Identifier: Apache-2.0
#include "platform/printer.h"

#include "machine/machine.h"

namespace kv::platform {

namespace {
// Status of a port with no adapter behind it: I/O error and time-out.
constexpr std::uint8_t kNoPortStatus = machine::kPrinterIoError | 0x01;
}  // namespace

std::uint8_t PrinterInitialise(int port, std::uint8_t /*unused_character*/) {
  if (port != 0) return kNoPortStatus;
  return machine::Bound().printer.Initialise();
}

}  // namespace kv::platform
