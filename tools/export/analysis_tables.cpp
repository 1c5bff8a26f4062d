// SPDX-License-Identifier: Apache-2.0
#include "tools/export/analysis_tables.h"

#include <array>

#include "common/messages.h"

namespace kv::tools {

namespace {

// Shapes the results into three sheets of typed cells: the sittings, the single answers and the
// tasks. A sheet holds its translated headers and a function that makes the rows one by one and
// hands each to a sink, so no table is held whole in memory. Those functions refer to the caller's
// sittings, analysis and words and do not copy them, so all three must outlive the sheets. A
// figure that is missing becomes an empty cell and not a zero, so that averages taken in a
// spreadsheet stay right.
SheetCell Text(std::string text) {
  return {CellKind::Text, std::move(text), 0};
}
// The value is kept as a double, which holds whole numbers exactly up to 2^53, far above the
// counts and numbers used here.
SheetCell Integer(long long value) {
  return {CellKind::Integer, "", static_cast<double>(value)};
}
SheetCell Number(std::optional<double> value) {
  return value ? SheetCell{CellKind::Number, "", *value} : SheetCell{};
}
// Keeps the share as it is, 0.625 and not 62.5; the scaling by 100 is left to whoever writes the
// cell, as WriteSheet does.
SheetCell Percent(std::optional<double> share) {
  return share ? SheetCell{CellKind::Percent, "", *share} : SheetCell{};
}
SheetCell Date(std::string date) {
  return {CellKind::Date, std::move(date), 0};
}

// Headers are matched to cells by position alone and nothing checks it, so a column added to a
// list must be added to its rows at the same place.
std::vector<std::string> Columns(std::initializer_list<const char*> english,
                                 const SheetWords& words) {
  std::vector<std::string> columns;
  for (const char* column : english) columns.push_back(words(column));
  return columns;
}

}  // namespace

// Lists how many chose each region. With the correct region known, all are shown: "0: 3, 1: 0, 2:
// 12". With it unknown, the number of correct answers leads and regions without a count are
// skipped: 12 correct and counts of 3, 0 and 4 give "correct: 12; 0: 3, 2: 4".
std::string RegionsChosen(const results::TaskFigures& task, const SheetWords& words) {
  std::string chosen;
  const char* region_separator = task.correct_region < 0 && task.drawn > 0 ? "; " : ", ";
  const bool known = task.correct_region >= 0 || task.chosen.empty();
  if (task.correct_region < 0 && task.drawn > 0) {
    chosen = words(text::TrLater("correct")) + ": " + std::to_string(task.correct);
  }
  for (std::size_t region = 0; region < task.chosen.size(); ++region) {
    if (!known && task.chosen[region] == 0) continue;
    chosen += (chosen.empty() ? "" : region_separator) + std::to_string(region) + ": " +
              std::to_string(task.chosen[region]);
    // The semicolon stands only once, between the correct answers and the first region; from there
    // on commas follow.
    region_separator = ", ";
  }
  return chosen;
}

std::vector<Sheet> AnalysisSheets(const std::vector<CandidateTable>& sittings,
                                  const results::Analysis& analysis, const SheetWords& words) {
  Sheet candidates{
      words(text::TrLater("Candidates")), "candidates.csv",
      Columns({text::TrLater("sitting"), text::TrLater("number"), text::TrLater("name"),
               text::TrLater("date"), text::TrLater("mark"), text::TrLater("score"),
               text::TrLater("tasks"), text::TrLater("seconds"), text::TrLater("ability"),
               text::TrLater("ability standard error"), text::TrLater("Warm's ability"),
               text::TrLater("Warm's standard error")},
              words),
      2, [&sittings, &analysis](const RowSink& sink) {
        // One row is reused for the whole sheet, so a sink that wants to keep a row must copy it
        // before it returns.
        SheetRow row;
        const results::RaschPerson none;
        for (std::size_t s = 0; s < sittings.size(); ++s) {
          const CandidateTable& table = sittings[s];
          // Persons are matched to sittings by position. Where the calibration has fewer, a blank
          // person leaves the ability cells empty.
          const results::RaschPerson& person =
              s < analysis.rasch.persons.size() ? analysis.rasch.persons[s] : none;
          // Sittings are numbered from 1 here and in the answers, so the two sheets can be joined
          // on that column. The mark is a digit character, and taking '0' away makes '4' the
          // number 4.
          row = {Integer(static_cast<long long>(s) + 1),
                 Integer(table.personal_number),
                 Text(table.name),
                 Date(table.date),
                 Integer(table.mark - '0'),
                 Integer(table.score),
                 Integer(table.tasks),
                 Integer(table.seconds),
                 Number(person.ability),
                 Number(person.standard_error),
                 Number(person.warm),
                 Number(person.warm_standard_error)};
          sink(row);
        }
      }};
  // The three answer words are looked up once, while the sheet is made, and are kept in its
  // function, because they repeat on every row.
  Sheet answers{
      words(text::TrLater("Answers")), "answers.csv",
      Columns({text::TrLater("sitting"), text::TrLater("number"), text::TrLater("name"),
               text::TrLater("date"), text::TrLater("position"), text::TrLater("task"),
               text::TrLater("answer"), text::TrLater("region"), text::TrLater("seconds")},
              words),
      2,
      [&sittings, answer_words = std::array<std::string, 3>{
                      words(AnswerWord(Answer::Correct)), words(AnswerWord(Answer::Wrong)),
                      words(AnswerWord(Answer::TimeOut))}](const RowSink& sink) {
        SheetRow row;
        for (std::size_t s = 0; s < sittings.size(); ++s) {
          const CandidateTable& table = sittings[s];
          for (std::size_t k = 0; k < table.cells.size(); ++k) {
            const TaskCell& cell = table.cells[k];
            // Whatever is neither correct nor wrong is worded as timed out.
            const std::string& word = cell.answer == Answer::Correct ? answer_words[0]
                                      : cell.answer == Answer::Wrong ? answer_words[1]
                                                                     : answer_words[2];
            // The position counts from 0, unlike the sitting. The region is filled only for a
            // wrong answer, and the seconds stay empty for a timed-out one, so that they do not
            // pull on averages.
            row = {Integer(static_cast<long long>(s) + 1),
                   Integer(table.personal_number),
                   Text(table.name),
                   Date(table.date),
                   Integer(static_cast<long long>(k)),
                   Integer(cell.task_number),
                   Text(word),
                   cell.answer == Answer::Wrong ? Integer(cell.region) : SheetCell{},
                   cell.answer == Answer::TimeOut ? SheetCell{} : Integer(cell.seconds)};
            sink(row);
          }
        }
      }};
  Sheet tasks{
      words(text::TrLater("Tasks")), "tasks.csv",
      Columns({text::TrLater("task"),
               text::TrLater("drawn"),
               text::TrLater("correct"),
               text::TrLater("wrong"),
               text::TrLater("timed out"),
               text::TrLater("correct region"),
               text::TrLater("regions chosen"),
               text::TrLater("median seconds"),
               text::TrLater("mean seconds"),
               text::TrLater("point-biserial"),
               text::TrLater("upper-lower"),
               text::TrLater("random guess score"),
               text::TrLater("discriminative efficiency"),
               text::TrLater("difficulty"),
               text::TrLater("difficulty standard error"),
               text::TrLater("infit"),
               text::TrLater("outfit"),
               text::TrLater("infit t"),
               text::TrLater("outfit t"),
               text::TrLater("few draws"),
               text::TrLater("flags")},
              words),
      -1, [&analysis, &words](const RowSink& sink) {
        SheetRow row;
        // Looked up as the rows are made, as are the words for regions and flags, so `words` is
        // still called after AnalysisSheets has returned.
        const std::string few_draws[2] = {words(text::TrLater("no")), words(text::TrLater("yes"))};
        const results::RaschTask none;
        for (const results::TaskFigures& task : analysis.tasks) {
          // The calibration is found by the number of the task, not by its place in the loop; a
          // number beyond the list gets a blank task and empty cells.
          const auto at = static_cast<std::size_t>(task.task);
          const results::RaschTask& rasch =
              at < analysis.rasch.tasks.size() ? analysis.rasch.tasks[at] : none;
          std::string flags;
          for (const results::TaskFlag flag : task.flags)
            flags += (flags.empty() ? "" : "; ") + words(results::TaskFlagText(flag));
          const bool drawn = task.drawn > 0;
          // Shares are left empty for a task never drawn, since 0 % would read as a result. "Few
          // draws" is answered only where there is a difficulty for it to qualify.
          row = {Integer(task.task),
                 Integer(task.drawn),
                 drawn ? Percent(task.Share(task.correct)) : SheetCell{},
                 drawn ? Percent(task.Share(task.wrong)) : SheetCell{},
                 drawn ? Percent(task.Share(task.timed_out)) : SheetCell{},
                 task.correct_region >= 0 ? Integer(task.correct_region) : SheetCell{},
                 Text(RegionsChosen(task, words)),
                 Number(task.median_seconds),
                 Number(task.mean_seconds),
                 Number(task.point_biserial),
                 Number(task.upper_lower),
                 Percent(task.guess_score),
                 Percent(task.efficiency),
                 Number(rasch.difficulty),
                 Number(rasch.standard_error),
                 Number(rasch.infit),
                 Number(rasch.outfit),
                 Number(rasch.infit_t),
                 Number(rasch.outfit_t),
                 rasch.difficulty ? Text(few_draws[rasch.few_draws ? 1 : 0]) : SheetCell{},
                 Text(flags)};
          sink(row);
        }
      }};
  return {std::move(candidates), std::move(answers), std::move(tasks)};
}

}  // namespace kv::tools
