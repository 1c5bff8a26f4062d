// One results database as collect and analyse use it, whatever keeps it
// (SQLite, PostgreSQL): the same schema, the same answers.
//
//   kvalitor_schema (version)            one row; this kvaltool writes and reads version 1
//   sittings (id, digest, personal_number, name, mark, score, tasks, seconds, sat_on)
//   answers  (sitting_id, position, task, answer, region, seconds)
//   sources  (sitting_id, file, byte_offset, station, collected_at)
//
// README's "The results database" describes each column.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/results_csv.h"
#include "tools/results_files.h"

namespace kv::tools {

inline constexpr int kResultsSchemaVersion = 1;

class ResultsStore {
 public:
  virtual ~ResultsStore() = default;

  // Opens the one transaction of a collect; an empty database gets the
  // schema in it, a database of another schema or version is refused.
  // "" or why not.
  virtual std::string Begin() = 0;
  // The table as a sitting, unless a sitting of its digest is there; its
  // source either way (once). `added` says whether the sitting is new.
  virtual std::string Store(const CollectedTable& table, bool& added) = 0;
  virtual std::string Commit() = 0;
  // Everything since Begin undone.
  virtual void Rollback() = 0;

  // Every sitting in the order it was collected, with its answers in the
  // order of the test; a database of another schema is refused.
  virtual std::string ReadAll(std::vector<CandidateTable>& sittings) = 0;
};

}  // namespace kv::tools
