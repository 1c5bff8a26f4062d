// Host modules: displays that bring libraries of their own (the window's
// SDL, the class server's network code) live in modules loaded only when
// chosen, so a headless or terminal run never loads those libraries.
#pragma once

#include <string>

namespace kv::host {

// The entry point `entry` of module `name`, looked for beside the executable,
// then in ../lib/kvalitor/ from its folder (the installed layout); null,
// with each place tried and why in `reasons`, when it cannot be loaded. A
// module is never unloaded: its code lives on in what it made.
void* LoadModuleEntry(const std::string& name, const char* entry, std::string& reasons);

}  // namespace kv::host
