#include "platform/session.h"

#include "machine/machine.h"
#include "platform/services.h"

namespace kv::platform {

Session::Session(machine::Machine& machine) {
  machine::Bind(&machine);
  ResetServices();
}

Session::~Session() {
  ResetServices();
  machine::Bind(nullptr);
}

}  // namespace kv::platform
