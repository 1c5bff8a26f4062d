// SPDX-License-Identifier: Apache-2.0
// kvaltool try: a key script run on a copy of a station folder.
#include <string>

#include "common/messages.h"
#include "tools/commands/command.h"
#include "tools/station/trial_run.h"

namespace kv::tools {

namespace {}  // namespace

// Clears the shared TrialRequest and binds its fields to the options. Parsing fills them later,
// and RunTry reads the same object.
void DeclareTry(CLI::App& command) {
  TrialRequest& trial = Given<TrialRequest>() = {};
  command.add_option("folder", trial.folder, text::Tr("the station folder"))->required();
  command.add_option("--keys", trial.keys, text::Tr("the key script, e.g. trial.keys"))->required();
  // Not required: when left out, the field keeps its initial value.
  command.add_option("--config", trial.config,
                     text::Tr("the configuration in the folder (default: KVALCONF)"));
  command.add_option("--snapshots", trial.snapshots,
                     text::Tr("an existing folder where the script's snap items write"));
}

void RunTry(DiagnosticSink& sink) {
  // Two kinds of ending are kept apart: a trial without a result is reported through Fail, while a
  // result, whatever its number, goes to EndWith. Notes reach the sink through the callback.
  const common::Outcome<int> ran = TryStation(
      Given<TrialRequest>(), [&sink](const common::Diagnostic& note) { sink.Say(note); });
  if (!ran) return sink.Fail(ran.diagnostics());
  sink.EndWith(*ran);
}

}  // namespace kv::tools
