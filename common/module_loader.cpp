// SPDX-License-Identifier: Apache-2.0
#include "common/module_loader.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "common/messages.h"
#include "common/own_executable.h"

namespace kv::common {

namespace {

// dlopen maps a shared object's segments as its headers place them, even
// past the end of a file that was cut short (a full disk, a copy broken
// off), and the first touch there is SIGBUS. "" when all that the headers
// place lies inside the file, or when it is no whole ELF header (dlopen
// says why then); else why not.
std::string CutShort(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return "";
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_phentsize != sizeof(Elf64_Phdr)) {
    return "";
  }
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return "";
  std::uintmax_t end = header.e_shoff + std::uintmax_t{header.e_shnum} * header.e_shentsize;
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  in.seekg(static_cast<std::streamoff>(header.e_phoff));
  if (!in.read(reinterpret_cast<char*>(segments.data()),
               static_cast<std::streamsize>(segments.size() * sizeof(Elf64_Phdr)))) {
    end = std::max(end, header.e_phoff + segments.size() * sizeof(Elf64_Phdr));
  } else {
    for (const Elf64_Phdr& segment : segments) {
      if (segment.p_type == PT_LOAD)
        end = std::max<std::uintmax_t>(end, segment.p_offset + segment.p_filesz);
    }
  }
  if (end <= size) return "";
  return file.string() + ": cut short (" + std::to_string(size) + " bytes of " +
         std::to_string(end) + ")";
}

}  // namespace

void* LoadModuleEntry(const std::string& name, const char* entry, std::string& reasons) {
  const std::filesystem::path folder = common::OwnExecutable().parent_path();
  for (const std::filesystem::path& candidate :
       {folder / name, folder / ".." / "lib" / "kvalitor" / name}) {
    if (const std::string cut = CutShort(candidate); !cut.empty()) {
      reasons += "\n  " + cut;
      continue;
    }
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
  const void* table = reinterpret_cast<ModuleTableEntry>(found)();
  const auto* stamp = static_cast<const ModuleStamp*>(table);
  if (stamp == nullptr || stamp->version == nullptr ||
      std::strcmp(stamp->version, KV_VERSION) != 0 || stamp->table_bytes != table_bytes) {
    why = text::TrFormat(
        "{1} was built for another version than this {2}: install the program "
        "and its modules from one package",
        {name, KV_VERSION});
    return nullptr;
  }
  return table;
}

}  // namespace kv::common
