// SPDX-License-Identifier: Apache-2.0
// One results database as collect and analyse use it, whatever keeps it
// (SQLite, PostgreSQL): the same schema, the same answers.
//
//   kvalitor_schema (version)            one row; this kvaltool writes version 3
//   sittings (id, digest, ordinal, personal_number, name, mark, score, tasks, seconds, sat_on,
//             library)
//   answers  (sitting_id, position, task, answer, region, seconds)
//   sources  (sitting_id, file, byte_offset, station, collected_at)
//
// A sitting is known by (digest, ordinal): see results/table_identity.h.
// Version 1 had no ordinal and kept byte-identical tables of one file as
// one sitting with a source for each; the next collect upgrades it in
// place (kTellTwinsApart), and analyse reads it as upgraded without
// changing it. Version 2 had no `library`; collect adds it (kAddLibrary),
// analyse reads its sittings as of no known library.
// README's "The results database" describes each column.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "results/results_files.h"
#include "results/results_table.h"

namespace kv::results {

inline constexpr int kResultsSchemaVersion = 3;

// What Begin did to a database of an older version.
struct SchemaUpgrade {
  long long from_version = 0;  // 0: none was needed
  std::size_t told_apart = 0;  // sittings made of the sources of another
};

// Where a sitting came from, as analyse filters by it.
struct SittingOrigin {
  std::string library;                // SHA-256 of its library, hex; "" when not known
  std::vector<std::string> stations;  // of its sources
};

// Run on a version 1 database whose sittings have an `ordinal` of 0: each
// source beyond the first of its sitting in one file becomes a sitting of
// its own (ordinal 1, 2, ... by byte offset), with the answers of the
// first; then the version is 2. The same text for SQLite and PostgreSQL.
inline constexpr const char* kTellTwinsApart = R"sql(
CREATE TEMP TABLE twins AS
  SELECT sitting_id, file, byte_offset,
         row_number() OVER (PARTITION BY sitting_id, file ORDER BY byte_offset) - 1 AS ordinal
  FROM sources;
INSERT INTO sittings (digest, ordinal, personal_number, name, mark, score, tasks, seconds, sat_on)
  SELECT s.digest, t.ordinal, s.personal_number, s.name, s.mark, s.score, s.tasks, s.seconds,
         s.sat_on
  FROM (SELECT DISTINCT sitting_id, ordinal FROM twins WHERE ordinal > 0) AS t
  JOIN sittings AS s ON s.id = t.sitting_id
  ORDER BY s.id, t.ordinal;
INSERT INTO answers (sitting_id, position, task, answer, region, seconds)
  SELECT n.id, a.position, a.task, a.answer, a.region, a.seconds
  FROM sittings AS n
  JOIN sittings AS o ON o.digest = n.digest AND o.ordinal = 0
  JOIN answers AS a ON a.sitting_id = o.id
  WHERE n.ordinal > 0
  ORDER BY n.id, a.position;
UPDATE sources SET sitting_id = n.id
  FROM twins AS t
  JOIN sittings AS o ON o.id = t.sitting_id
  JOIN sittings AS n ON n.digest = o.digest AND n.ordinal = t.ordinal
  WHERE t.ordinal > 0 AND sources.sitting_id = t.sitting_id AND sources.file = t.file
    AND sources.byte_offset = t.byte_offset;
DROP TABLE twins;
UPDATE kvalitor_schema SET version = 2;
)sql";

// Version 2 made version 3: each sitting may name its library. The same
// text for SQLite and PostgreSQL.
inline constexpr const char* kAddLibrary = R"sql(
ALTER TABLE sittings ADD COLUMN library TEXT;
UPDATE kvalitor_schema SET version = 3;
)sql";
static_assert(kResultsSchemaVersion == 3, "kTellTwinsApart and kAddLibrary lead to version 3");

// "" when this kvaltool reads `version` (the current one, or 1 or 2,
// which it upgrades); else why the database is refused.
std::string RefusedVersion(const std::string& shown, long long version);

// Why a database of version 1 cannot be read, when its upgrade inside the
// reading transaction failed with `error`.
std::string UnreadableVersionOne(const std::string& shown, std::string error);

class ResultsStore {
 public:
  virtual ~ResultsStore() = default;

  // Opens the one transaction of a collect; an empty database gets the
  // schema in it, one of version 1 or 2 is upgraded in it (`upgrade` says so),
  // one of another schema or version is refused. "" or why not.
  virtual std::string Begin(SchemaUpgrade& upgrade) = 0;
  // Each table as the sitting (digest, ordinal) given by `ordinals`,
  // unless that sitting is there; its source either way (once), and its
  // library when the table has one and the sitting had none. `added`
  // counts the sittings that are new.
  virtual std::string StoreTables(const std::vector<CollectedTable>& tables,
                                  const std::vector<int>& ordinals, std::size_t& added) = 0;
  virtual std::string Commit() = 0;
  // Everything since Begin undone.
  virtual void Rollback() = 0;

  // Every sitting in the order it was collected, with its answers in the
  // order of the test, and where each came from (`origins`, one per
  // sitting); a database of another schema is refused, one of version 1
  // read as its upgrade would leave it, and left as it was.
  virtual std::string ReadAll(std::vector<CandidateTable>& sittings,
                              std::vector<SittingOrigin>& origins) = 0;
};

}  // namespace kv::results
