// SPDX-License-Identifier: Apache-2.0
// The window display lives in a module of its own (kvalitor-window.so), so
// that a run in the terminal or headless never loads SDL and the libraries
// behind it; this loads the module when the window is chosen.
#pragma once

#include <memory>

#include "host/front_end.h"

namespace kv::host {

// The module's entry point, exported with C linkage.
inline constexpr const char* kWindowModuleEntry = "kv_make_window_front_end";
using WindowModuleEntry = FrontEnd* (*)(const HostOptions* options);

// Looks for the module beside the executable, then in ../lib/kvalitor/
// from the executable's folder (the installed layout). Null, with the
// reason on the standard error, when it cannot be loaded.
std::unique_ptr<FrontEnd> LoadWindowFrontEnd(const HostOptions& options);

}  // namespace kv::host
