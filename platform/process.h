// SPDX-License-Identifier: Apache-2.0
// Process exit.
#pragma once

namespace kv::platform {

[[noreturn]] void ExitProcess(int code);

}  // namespace kv::platform
