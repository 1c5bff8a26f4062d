/*
 * Finds a host module in one of two folders reckoned from the running executable, opens it and
 * hands back one named symbol of it.
 */
#include "host/module_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace kv::host {

void* LoadModuleEntry(const std::string& name, const char* entry, std::string& reasons) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folder = error ? std::filesystem::path() : self.parent_path();
  for (const std::filesystem::path& candidate :
       {folder / name, folder / ".." / "lib" / "kvalitor" / name}) {
    // RTLD_NOW binds the module's undefined functions here, so a missing one becomes a reason, not
    // a failure in mid-run.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      reasons += std::string("\n  ") + dlerror();
      continue;
    }
    if (void* found = dlsym(module, entry)) return found;
    reasons += "\n  " + candidate.string() + ": no entry point " + entry;
  }
  return nullptr;
}

}  // namespace kv::host
