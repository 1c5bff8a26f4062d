// SPDX-License-Identifier: Apache-2.0
#include "state/station_status.h"

namespace kv::program {

// Puts the status values back to those they are declared with.
void ResetStationStatus() {
  Phase = StationPhase::kStarting;
  CurrentTask = -1;
  ShownMark = 0;
}

}  // namespace kv::program
