/*
 * Decides whether a database's schema version can be used: an empty string accepts it, otherwise
 * the message says why not, with separate words for a version newer than this program knows.
 */
#include "tools/results_store.h"

#include "common/messages.h"

namespace kv::tools {

std::string RefusedVersion(const std::string& shown, long long version) {
  if (version == kResultsSchemaVersion || version == 1) return "";
  if (version > kResultsSchemaVersion) {
    return text::TrFormat(
        "{1}: results schema version {2}, of a newer kvaltool; this kvaltool knows version {3}",
        {shown, text::Arg(version), text::Arg(kResultsSchemaVersion)});
  }
  return text::TrFormat("{1}: results schema version {2}; this kvaltool knows version {3}",
                        {shown, text::Arg(version), text::Arg(kResultsSchemaVersion)});
}

}  // namespace kv::tools
