// SPDX-License-Identifier: Apache-2.0
// kvaltool collect: results files into a results database, each sitting
// with the library it was sat with.
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "common/messages.h"
#include "results/results_files.h"
#include "results/results_store.h"
#include "results/stores/results_database.h"
#include "tools/commands/command.h"
#include "tools/library/library_identity.h"

namespace kv::tools {

namespace {

// Reads results files into tables, gives each table the digest of its library and hands them all
// to the database in one call. RunCollect checks the cheap things first, the database name and
// then the named library, so a mistake in either stops it before a results file is read. Problems
// met while reading are said as they turn up and do not by themselves stop the collecting. They
// are remembered in the reading and decide the exit status at the very end.
struct Options {
  std::vector<std::string> files;
  std::string database;
  std::string library;  // "" for each station folder's own
};

}  // namespace

void DeclareCollect(CLI::App& command) {
  Options& options = Given<Options>() = {};
  command.add_option("results", options.files, text::Tr("results files, e.g. kvaler.res"))
      ->required();
  command
      .add_option("--db", options.database,
                  text::Tr("the database: an SQLite file, or PostgreSQL as a postgresql:// URI "
                           "or a key=value string"))
      ->required();
  command.add_option(
      "--library", options.library,
      text::Tr("the task library the results were sat with, kept with each sitting by "
               "its SHA-256 (default: the library of the station folder that holds "
               "the results file)"));
}

void RunCollect(DiagnosticSink& sink) {
  const Options& options = Given<Options>();
  const std::string& database = options.database;
  if (const common::Outcome<void> named = results::DatabaseNamed(database); !named) {
    return sink.Fail(named.diagnostics());
  }
  // Stays empty when no library is named, which is how the loop below knows to look up a digest
  // for each file instead.
  std::string library_digest;
  if (!options.library.empty()) {
    common::Outcome<std::string> digest = LibraryDigest(options.library);
    if (!digest) return sink.Fail(digest.diagnostics());
    library_digest = std::move(digest).value();
  }
  common::Outcome<results::ResultsFilesReading> read = results::ReadResultsFiles(
      options.files, [&sink](const common::Diagnostic& problem) { sink.Say(problem); });
  // Messages built below name the database in this form and not by the raw option, which as a
  // PostgreSQL URI can hold a password.
  const std::string shown = results::ShownDatabase(database);
  if (!read) {
    sink.Say(read.diagnostics());
    return sink.Fail(text::TrFormat("nothing is collected into {1}", {shown}));
  }
  // A reference, so that the loop fills in the library of the very tables that CollectIntoDatabase
  // is given.
  results::ResultsFilesReading& reading = *read;
  // Each sitting with its library: the one named, else the one its
  // station folder uses now.
  std::map<std::string, std::string> folder_library;
  for (results::CollectedTable& table : reading.tables) {
    if (library_digest.empty()) {
      const auto found = folder_library.find(table.file);
      // The digest is kept by results file, since one file can hold many tables: 40 tables of one
      // file call StationLibraryDigest once and share its answer. An empty answer is kept as well,
      // so it is not asked for again. emplace returns the new entry, whose value is the digest
      // just worked out.
      table.library =
          found != folder_library.end()
              ? found->second
              : folder_library.emplace(table.file, StationLibraryDigest(table.file)).first->second;
    } else {
      table.library = library_digest;
    }
  }
  const common::Outcome<results::CollectCounts> collected =
      results::CollectIntoDatabase(database, reading.tables);
  if (!collected) {
    sink.Say(collected.diagnostics());
    return sink.Fail(text::TrFormat("nothing is collected into {1}", {shown}));
  }
  const results::CollectCounts& counts = *collected;
  // upgraded_from is 0 when no upgrade took place. An upgrade from 2 has a message of its own,
  // without the told_apart count; one from another version, say 1, takes the second message, which
  // reports it.
  if (counts.upgraded_from == 2) {
    std::cout << text::TrFormat(
                     "{1}: results schema upgraded from version {2} to {3}: a sitting now "
                     "keeps the library it was sat with",
                     {shown, text::Arg(counts.upgraded_from),
                      text::Arg(results::kResultsSchemaVersion)})
              << "\n";
  } else if (counts.upgraded_from != 0) {
    std::cout << text::TrFormat(
                     "{1}: results schema upgraded from version {2} to {3}; sittings it kept as "
                     "one with a byte-identical table of the same file, now told apart: {4}",
                     {shown, text::Arg(counts.upgraded_from),
                      text::Arg(results::kResultsSchemaVersion),
                      text::Arg(static_cast<long long>(counts.told_apart))})
              << "\n";
  }
  std::cout << shown << ": "
            << text::TrCount("{1} sitting added", "{1} sittings added", counts.added,
                             {text::Arg(static_cast<long long>(counts.added))})
            << ", "
            << text::TrFormat("{1} there already",
                              {text::Arg(static_cast<long long>(counts.known))})
            << "\n";
  // Tables that could be read have been stored by now, so a run with one problem can print its
  // sittings as added and still end as failed.
  if (reading.problem_count != 0) sink.Failed();
}

}  // namespace kv::tools
