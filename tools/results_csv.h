// The results tables that the station appends to its results file, read
// back (code page 866) and written out as CSV for a spreadsheet. A table
// that is damaged or cut off, as a power cut in the middle of a write
// leaves it, is reported with its byte position and skipped; the others
// are still read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv::tools {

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

ResultsReading ReadResultsTables(std::string_view bytes);

// A header row, then one row per candidate and task (a candidate without
// tasks gets one row with the task columns empty); UTF-8, CR LF, fields
// quoted where they must be.
std::string ResultsCsv(const std::vector<CandidateTable>& tables);

// The answer in a word, as the results database and the spreadsheet
// tables hold it: "correct", "wrong" or "time out".
const char* AnswerWord(Answer answer);
// The answer such a word names; any other word is a time-out.
Answer AnswerOfWord(std::string_view word);

}  // namespace kv::tools
