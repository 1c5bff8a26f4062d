// SPDX-License-Identifier: Apache-2.0
#include "results/results_store.h"

#include "common/messages.h"

namespace kv::results {

// Both functions word why a database is refused, with `shown` as its name in front. With version 3
// current, 1 to 3 give an empty string, 4 the newer-kvaltool message, and 0 or less the last one.
std::string RefusedVersion(const std::string& shown, long long version) {
  if (version >= 1 && version <= kResultsSchemaVersion) return "";
  if (version > kResultsSchemaVersion) {
    return text::TrFormat(
        "{1}: results schema version {2}, of a newer kvaltool; this kvaltool knows version {3}",
        {shown, text::Arg(version), text::Arg(kResultsSchemaVersion)});
  }
  return text::TrFormat("{1}: results schema version {2}; this kvaltool knows version {3}",
                        {shown, text::Arg(version), text::Arg(kResultsSchemaVersion)});
}

std::string UnreadableVersionOne(const std::string& shown, std::string error) {
  // The message puts `shown` in front itself, so a leading copy goes: "db: locked" becomes
  // "locked", the 2 covering colon and space.
  if (error.starts_with(shown + ": ")) error.erase(0, shown.size() + 2);
  return text::TrFormat(
      "{1}: results schema version 1 cannot be read as version {2} without writing to it ({3}); "
      "a collect into it upgrades it",
      {shown, text::Arg(kResultsSchemaVersion), error});
}

}  // namespace kv::results
