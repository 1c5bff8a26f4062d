// SPDX-License-Identifier: Apache-2.0
#include "host/front_end.h"

#include <array>

#include "host/operator_messages.h"

namespace kv::host {

namespace {

// Value-initialised, so a display that nobody registered reads as null. IndexOf checks no range: a
// new Display value needs a slot here, or it would index past the end.
std::array<FrontEndFactory, 5> registered{};  // by Display

std::size_t IndexOf(Display display) {
  return static_cast<std::size_t>(display);
}

}  // namespace

void RegisterFrontEnd(Display display, FrontEndFactory factory) {
  registered[IndexOf(display)] = factory;
}

FrontEndFactory RegisteredFrontEnd(Display display) {
  return registered[IndexOf(display)];
}

void FrontEnd::FaultScreen(const std::string& utf8) {
  WriteStandardError(utf8);
}

}  // namespace kv::host
