/*
 * Lays the sittings and the analysis out as typed cells, leaving the formatting to whoever writes
 * the sheets. Small helpers make a cell of each kind, and a figure that is absent becomes an empty
 * cell, which a spreadsheet does not mistake for zero. Candidates and Answers come straight from
 * the sittings, Tasks from the computed figures.
 */
#include "tools/analysis_tables.h"

namespace kv::tools {

namespace {

SheetCell Text(std::string text) { return {CellKind::Text, std::move(text), 0}; }
SheetCell Integer(long long value) { return {CellKind::Integer, "", static_cast<double>(value)}; }
SheetCell Number(std::optional<double> value) {
  return value ? SheetCell{CellKind::Number, "", *value} : SheetCell{};
}
// The share is stored unscaled, 0.625 and not 62.5; SheetCsv multiplies by 100 when it writes.
SheetCell Percent(std::optional<double> share) {
  return share ? SheetCell{CellKind::Percent, "", *share} : SheetCell{};
}
SheetCell Date(std::string date) { return {CellKind::Date, std::move(date), 0}; }

}  // namespace

// Rows are matched to the column titles by position alone, so a column added to a title list needs
// its cell at the same place in each row below.
std::vector<Sheet> AnalysisSheets(const std::vector<CandidateTable>& sittings,
                                  const Analysis& analysis) {
  Sheet candidates{"Candidates", {"sitting", "number", "name", "date", "mark", "score", "tasks", "seconds"}, {}};
  Sheet answers{"Answers", {"sitting", "number", "name", "date", "position", "task", "answer", "region", "seconds"}, {}};
  for (std::size_t s = 0; s < sittings.size(); ++s) {
    const CandidateTable& table = sittings[s];
    // Numbered from 1 in the order of the vector. It ties the rows of Answers to their row in
    // Candidates even when one person sat several times.
    const auto sitting = static_cast<long long>(s + 1);
    // The mark is a digit character, so '4' - '0' gives the number 4.
    candidates.rows.push_back({Integer(sitting), Integer(table.personal_number), Text(table.name),
                               Date(table.date), Integer(table.mark - '0'), Integer(table.score),
                               Integer(table.tasks), Integer(table.seconds)});
    for (std::size_t k = 0; k < table.cells.size(); ++k) {
      const TaskCell& cell = table.cells[k];
      // Position counts from 0. The region is filled in for wrong answers only, and the seconds
      // are left empty for a task that timed out.
      answers.rows.push_back({Integer(sitting), Integer(table.personal_number), Text(table.name),
                              Date(table.date), Integer(static_cast<long long>(k)),
                              Integer(cell.task_number), Text(AnswerWord(cell.answer)),
                              cell.answer == Answer::Wrong ? Integer(cell.region) : SheetCell{},
                              cell.answer == Answer::TimeOut ? SheetCell{} : Integer(cell.seconds)});
    }
  }
  Sheet tasks{"Tasks",
              {"task", "drawn", "correct", "wrong", "timed out", "correct region", "regions chosen",
               "median seconds", "mean seconds", "point-biserial", "upper-lower",
               "random guess score", "discriminative efficiency", "flags"},
              {}};
  for (const TaskFigures& task : analysis.tasks) {
    std::string chosen, flags;
    for (std::size_t region = 0; region < task.chosen.size(); ++region) {
      chosen += (region == 0 ? "" : ", ") + std::to_string(region) + ": " + std::to_string(task.chosen[region]);
    }
    for (const TaskFlag flag : task.flags) flags += (flags.empty() ? "" : "; ") + std::string(TaskFlagText(flag));
    // A task that was never drawn has no shares, so those three cells stay empty while its count
    // shows 0.
    const bool drawn = task.drawn > 0;
    tasks.rows.push_back({Integer(task.task), Integer(task.drawn),
                          drawn ? Percent(task.Share(task.correct)) : SheetCell{},
                          drawn ? Percent(task.Share(task.wrong)) : SheetCell{},
                          drawn ? Percent(task.Share(task.timed_out)) : SheetCell{},
                          task.correct_region >= 0 ? Integer(task.correct_region) : SheetCell{},
                          Text(chosen), Number(task.median_seconds), Number(task.mean_seconds),
                          Number(task.point_biserial), Number(task.upper_lower),
                          Percent(task.guess_score), Percent(task.efficiency), Text(flags)});
  }
  return {candidates, answers, tasks};
}

}  // namespace kv::tools
