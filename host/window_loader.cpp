// SPDX-License-Identifier: Apache-2.0
#include "host/window_loader.h"

#include <string>

#include "common/module_loader.h"
#include "host/operator_messages.h"

namespace kv::host {

// Gets the module's entry function by name and calls it with the options; a failed load tells the
// operator the collected reasons.
std::unique_ptr<FrontEnd> LoadWindowFrontEnd(const HostOptions& options) {
  std::string reasons;
  auto entry = reinterpret_cast<WindowModuleEntry>(
      common::LoadModuleEntry("kvalitor-window.so", kWindowModuleEntry, reasons));
  if (entry == nullptr) {
    TellOperator("the window display cannot be loaded:" + reasons);
    return nullptr;
  }
  // The entry returns a released raw pointer, so ownership is taken up here.
  return std::unique_ptr<FrontEnd>(entry(&options));
}

}  // namespace kv::host
