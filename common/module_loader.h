// SPDX-License-Identifier: Apache-2.0
// Modules: code that brings libraries of its own (the window's SDL, the
// class server's network code, kvaltool's databases, spreadsheets and JPEG
// decoder) lives in shared objects loaded only when a run needs them, so a
// run that does not never loads those libraries.
#pragma once

#include <cstddef>
#include <string>

namespace kv::common {

// The entry point `entry` of module `name`, looked for beside the executable,
// then in ../lib/kvalitor/ from its folder (the installed layout); null,
// with each place tried and why in `reasons`, when it cannot be loaded. A
// module is never unloaded: its code lives on in what it made.
void* LoadModuleEntry(const std::string& name, const char* entry, std::string& reasons);

// The first member of a module's table of functions: what it was built
// for. A table of another version or size is refused, as its layout may
// differ from the one the program reads.
struct ModuleStamp {
  const char* version = KV_VERSION;
  std::size_t table_bytes = 0;
};

// A module's entry: a C function `const void* ENTRY()` that returns its
// table (of this one type for every module, as a call through a pointer of
// another function type is undefined).
using ModuleTableEntry = const void* (*)();

// The table of module `name`, loaded on the first call; null and, in
// `why`, a message in the operator's language naming the module and each
// place tried, when it cannot be loaded or was built for another version.
// Later calls give the same answer without looking again.
template <typename Table>
const Table* LoadModuleTable(const std::string& name, const char* entry, std::string& why);

// What LoadModuleTable does for a table of `table_bytes`: the table found,
// its stamp checked, or null and why.
const void* LoadStampedTable(const std::string& name, const char* entry, std::size_t table_bytes,
                             std::string& why);

template <typename Table>
const Table* LoadModuleTable(const std::string& name, const char* entry, std::string& why) {
  static std::string failure;
  static const void* const table = LoadStampedTable(name, entry, sizeof(Table), failure);
  why = failure;
  return static_cast<const Table*>(table);
}

}  // namespace kv::common
