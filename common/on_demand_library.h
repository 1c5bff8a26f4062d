// SPDX-License-Identifier: Apache-2.0
// A shared library opened by its soname the first time a caller needs one
// of its functions, so that a run that never does (most runs of the
// station never write a PNG) does not map and relocate it at start. The
// program's own modules, code of ours, are loaded by module_loader.h.
#pragma once

#include <string>

namespace kv::common {

class OnDemandLibrary {
 public:
  // Once opened, the library stays for the process's life.
  explicit OnDemandLibrary(const char* soname) : soname_(soname) {}
  OnDemandLibrary(const OnDemandLibrary&) = delete;
  OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

  // The library's function of that name, opening the library if it is not
  // yet open; nullptr when either cannot be had, and why() says why.
  template <typename Function>
  Function* Find(const char* name) {
    return reinterpret_cast<Function*>(FindSymbol(name));
  }
  const std::string& why() const { return why_; }

 private:
  void* FindSymbol(const char* name);

  const char* soname_;
  void* handle_ = nullptr;
  std::string why_;
};

}  // namespace kv::common
