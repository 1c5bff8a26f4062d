// SPDX-License-Identifier: Apache-2.0
// All platform services at once.
#pragma once

namespace kv::platform {

// Puts every service back to its state at process start, on the bound
// machine: files closed and host settings forgotten, memory pool laid out
// anew from the machine's pool size, graphics kernel reset, random seed 1.
void ResetServices();

}  // namespace kv::platform
