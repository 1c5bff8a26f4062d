// SPDX-License-Identifier: Apache-2.0
#include "common/messages.h"
#include "tools/commands/kvaltool.h"

// Starts the messages first, as the tool's help texts need them.
int main(int argc, char** argv) {
  kv::text::StartMessages();
  return kv::tools::KvaltoolMain(argc, argv);
}
