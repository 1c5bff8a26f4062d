// SPDX-License-Identifier: Apache-2.0
// The exit statuses of both programs, as their manual pages list them.
#pragma once

namespace kv::common {

// The station's own: the test done (or no candidate), the test abandoned
// (also a closed window, SIGTERM or SIGHUP), a configuration fault.
inline constexpr int kExitDone = 0;
inline constexpr int kExitAbandoned = 1;
inline constexpr int kExitConfigurationFault = 10;
// The host's: a wrong host option or key script (the station has not
// started), a key script that ran out while the station waited for a key,
// and whatever the station threw (sysexits' EX_SOFTWARE).
inline constexpr int kExitWrongOption = 2;
inline constexpr int kExitScriptEnded = 3;
inline constexpr int kExitInternalError = 70;

// kvaltool's: done, the command failed or found faults, a wrong command
// line.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

}  // namespace kv::common
