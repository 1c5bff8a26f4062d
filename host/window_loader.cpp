/*
 * Tries two paths derived from the running executable's location, in order, and returns the front
 * end made by the first module that both loads and exports the entry point. Each failed path adds
 * a line to one string, printed only when neither works, so a success on the second path stays
 * silent.
 */
#include "host/window_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace kv::host {

namespace {

constexpr const char* kModuleName = "kvalitor-window.so";

std::filesystem::path ExecutableFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

}  // namespace

std::unique_ptr<FrontEnd> LoadWindowFrontEnd(const HostOptions& options) {
  const std::filesystem::path folder = ExecutableFolder();
  std::string reasons;
  for (const std::filesystem::path& candidate :
       {folder / kModuleName, folder / ".." / "lib" / "kvalitor" / kModuleName}) {
    // The module is never unloaded: the front end's code lives in it.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      // Read at once, because the next dl call may replace the message.
      reasons += std::string("\n  ") + dlerror();
      continue;
    }
    auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(module, kWindowModuleEntry));
    if (entry == nullptr) {
      reasons += "\n  " + candidate.string() + ": no entry point " + kWindowModuleEntry;
      continue;
    }
    // The object made by the module becomes the caller's to delete.
    return std::unique_ptr<FrontEnd>(entry(&options));
  }
  std::cerr << "kvalitor: the window display cannot be loaded:" << reasons << "\n";
  return nullptr;
}

}  // namespace kv::host
