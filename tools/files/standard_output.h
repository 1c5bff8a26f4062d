// SPDX-License-Identifier: Apache-2.0
// The standard output, checked: a full disk or a closed descriptor behind
// `kvaltool ... > FILE` must not pass for a complete output.
#pragma once

#include "common/outcome.h"

namespace kv::tools {

// Sends std::cout through a buffer of its own onto descriptor 1, which
// keeps the reason of the first write that fails and writes nothing after
// it (the stream goes bad, so a long output can stop early). A standard
// descriptor the tool was started without is opened on /dev/null the wrong
// way round, so that no file the tool opens takes its number and every
// write to it fails.
void StartStandardOutput();

// Writes what std::cout holds and closes descriptor 1; done when every
// byte written to the standard output reached it, else why not.
common::Outcome<void> FinishStandardOutput();

}  // namespace kv::tools
