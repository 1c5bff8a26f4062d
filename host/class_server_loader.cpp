// SPDX-License-Identifier: Apache-2.0
#include "host/class_server_loader.h"

#include "common/exit_status.h"
#include "common/module_loader.h"
#include "host/operator_messages.h"

namespace kv::host {

// Loads the class server's module only when it is asked for and passes its result through; a
// failed load tells the operator the collected reasons and returns the wrong-option status.
int RunClassServer(const HostOptions& options, const std::string& program_path) {
  std::string reasons;
  auto entry = reinterpret_cast<ClassServerEntry>(
      common::LoadModuleEntry("kvalitor-web.so", kClassServerEntry, reasons));
  if (entry == nullptr) {
    TellOperator("the class server cannot be loaded:" + reasons);
    return common::kExitWrongOption;
  }
  return entry(&options, program_path.c_str());
}

}  // namespace kv::host
