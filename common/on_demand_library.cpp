// SPDX-License-Identifier: Apache-2.0
#include "common/on_demand_library.h"

#include <dlfcn.h>

namespace kv::common {

void* OnDemandLibrary::FindSymbol(const char* name) {
  if (handle_ == nullptr) {
    handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* reason = dlerror();
      why_ = reason != nullptr ? reason : std::string(soname_) + ": cannot be opened";
      return nullptr;
    }
  }
  dlerror();
  void* found = dlsym(handle_, name);
  if (found == nullptr) why_ = std::string(soname_) + ": no " + name;
  return found;
}

}  // namespace kv::common
