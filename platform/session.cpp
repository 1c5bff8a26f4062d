// SPDX-License-Identifier: Apache-2.0
#include "platform/session.h"

#include "machine/machine.h"
#include "platform/services.h"

namespace kv::platform {

Session::Session(machine::Machine& machine) : machine_(&machine) {
  // Binding comes first because the reset acts on the bound machine.
  machine::Bind(&machine);
  ResetServices();
}

Session::~Session() {
  if (machine::detail::bound_machine != machine_) return;
  // The reset still needs the binding, so unbinding comes last.
  ResetServices();
  machine::Bind(nullptr);
}

}  // namespace kv::platform
