#include "common/module_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/messages.h"

namespace kv::common {

void* LoadModuleEntry(const std::string& name, const char* entry, std::string& reasons) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folder = error ? std::filesystem::path() : self.parent_path();
  for (const std::filesystem::path& candidate :
       {folder / name, folder / ".." / "lib" / "kvalitor" / name}) {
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

const void* LoadStampedTable(const std::string& name, const char* entry, std::size_t table_bytes,
                             std::string& why) {
  std::string reasons;
  void* found = LoadModuleEntry(name, entry, reasons);
  if (found == nullptr) {
    why = text::TrFormat("{1} cannot be loaded:{2}", {name, reasons});
    return nullptr;
  }
  const void* table = reinterpret_cast<const void* (*)()>(found)();
  const auto* stamp = static_cast<const ModuleStamp*>(table);
  if (stamp == nullptr || stamp->version == nullptr || std::strcmp(stamp->version, KV_VERSION) != 0 ||
      stamp->table_bytes != table_bytes) {
    why = text::TrFormat("{1} was built for another version than this {2}: install the program "
                         "and its modules from one package",
                         {name, KV_VERSION});
    return nullptr;
  }
  return table;
}

}  // namespace kv::common
