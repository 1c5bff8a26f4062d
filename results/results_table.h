// SPDX-License-Identifier: Apache-2.0
// The results tables that the station appends to its results file, read
// back (code page 866). A table that is damaged or cut off, as a power cut
// in the middle of a write leaves it, is reported with its byte position
// and skipped; the others are still read. Tables are read one by one through a window of a few
// MiB, so a file of any length is read in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::results {

enum class Answer : std::uint8_t { Correct, Wrong, TimeOut };

struct TaskCell {
  int task_number = 0;  // library task number, from 0
  Answer answer = Answer::Correct;
  int region = -1;   // the wrong region confirmed, from 0
  int seconds = -1;  // none after a time-out
};

struct CandidateTable {
  std::size_t offset = 0;  // where the table begins in the file
  std::size_t size = 0;    // its bytes up to the bottom line's CR LF, end mark not counted
  int personal_number = 0;
  std::string name;  // UTF-8, the blanks that fill it cut off
  char mark = '2';
  int score = 0;
  int tasks = 0;  // tasks per test
  int seconds = 0;
  std::string date;  // YYYY-MM-DD
  std::vector<TaskCell> cells;
};

struct ResultsProblem {
  std::size_t offset = 0;  // byte position of what is wrong
  std::string what;
};

struct ResultsReading {
  std::vector<CandidateTable> tables;
  std::vector<ResultsProblem> problems;
};

// The tables and problems of a results file, one at a time, in file order.
class ResultsScanner {
 public:
  // Up to `most` bytes of the file into `buffer`: how many, 0 at its end,
  // -1 when reading fails.
  using Source = std::function<long long(char* buffer, std::size_t most)>;
  enum class Step : std::uint8_t { Table, Problem, End, ReadFailed };

  explicit ResultsScanner(Source source) : source_(std::move(source)) {}

  // The next sound table (table(), and its bytes in table_bytes() until the
  // next call) or problem (problem()); End behind the last; ReadFailed when
  // the source failed.
  Step Next();
  CandidateTable& table() { return table_; }
  std::string_view table_bytes() const { return table_bytes_; }
  const ResultsProblem& problem() const { return problem_; }

 private:
  // Reads until the window holds the file up to `until` or its end.
  bool Fill(std::uint64_t until);
  // The first stray byte in [checked_to_, upto), kept until the gap ends.
  void CheckStray(std::uint64_t upto);
  void EndGap(std::uint64_t to);

  Source source_;
  std::string window_;
  std::uint64_t base_ = 0;  // the file offset of window_[0]
  bool at_end_ = false;
  bool failed_ = false;
  bool done_ = false;
  std::uint64_t from_ = 0;  // where the search for the next table goes on
  // Behind a sound table (the file's start counts as one) the bytes up to
  // the next table are checked for strays.
  bool behind_sound_table_ = true;
  std::uint64_t checked_to_ = 0;
  std::optional<std::uint64_t> stray_at_;
  std::deque<ResultsProblem> pending_;
  CandidateTable table_;
  std::string_view table_bytes_;
  ResultsProblem problem_;
};

ResultsReading ReadResultsTables(std::string_view bytes);

// The answer in a word, as the results database and the spreadsheet
// tables hold it: "correct", "wrong" or "time out".
const char* AnswerWord(Answer answer);
// The answer such a word names; any other word is a time-out.
Answer AnswerOfWord(std::string_view word);

}  // namespace kv::results
