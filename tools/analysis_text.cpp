/*
 * Turns the figures of an item analysis into plain text for reading. AnalysisText writes a heading
 * with the source, the number of sittings and their dates, then a block per task and a block per
 * test length, in the order the vectors hold them. The blocks are put together with Percent,
 * Decimal and Seconds, which take an optional figure and give a dash when it has no value, so a
 * figure that could not be computed does not pass for 0. No state is kept between calls.
 */
#include "tools/analysis_text.h"

#include <cstdio>

#include "tools/escaped_text.h"

namespace kv::tools {

namespace {

// snprintf never writes past the 64 bytes: a longer result is cut to 63 characters and the closing
// zero. The format must take exactly one double.
std::string Format(const char* format, double value) {
  char text[64] = {};
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string TaskText(const TaskFigures& task) {
  std::string text = "Task " + std::to_string(task.task) + ": ";
  // Shares and medians of a task nobody drew would mean nothing, so its block ends with this one
  // line.
  if (task.drawn == 0) return text + "never drawn\n";
  text += "drawn " + Plural(task.drawn, "time", "times") + "; correct " +
          Percent(task.Share(task.correct)) + ", wrong " + Percent(task.Share(task.wrong)) +
          ", timed out " + Percent(task.Share(task.timed_out)) + "\n";
  text += "  regions chosen:";
  // With a negative correct_region no region in the list below can be marked as the correct one,
  // so the number of correct answers is put in front of it.
  if (task.correct_region < 0) text += " correct " + std::to_string(task.correct) + ";";
  for (std::size_t region = 0; region < task.chosen.size(); ++region) {
    text += (region == 0 ? " " : ", ") + std::to_string(region) + ": " +
            std::to_string(task.chosen[region]);
    if (static_cast<int>(region) == task.correct_region) text += " (correct)";
  }
  if (task.chosen.empty()) text += " no wrong answer";
  text += "\n  seconds: median " + Seconds(task.median_seconds) + ", mean " +
          Seconds(task.mean_seconds) + "\n";
  text += "  discrimination: point-biserial " + Decimal(task.point_biserial) + ", upper-lower " +
          Decimal(task.upper_lower) + ", discriminative efficiency " + Percent(task.efficiency) +
          "\n";
  text += "  random guess score " + Percent(task.guess_score) + " beside " +
          Percent(task.Share(task.correct)) + " correct\n";
  for (const TaskFlag flag : task.flags) text += std::string("  ! ") + TaskFlagText(flag) + "\n";
  return text;
}

std::string SummaryText(const Summary& summary) {
  return "mean " + Seconds(summary.mean) + ", median " + Seconds(summary.median) + ", " +
         std::to_string(summary.least) + " to " + std::to_string(summary.most);
}

std::string TestText(const TestFigures& test) {
  std::string text = "\nTest of " + Plural(test.tasks_per_test, "task", "tasks") + ": " +
                     Plural(test.candidates, "candidate", "candidates") + "\n";
  text += "  marks: 2: " + std::to_string(test.marks[0]) + ", 3: " + std::to_string(test.marks[1]) +
          ", 4: " + std::to_string(test.marks[2]) + ", 5: " + std::to_string(test.marks[3]) + "\n";
  text += "  score: " + SummaryText(test.score) + "\n";
  text += "  seconds: " + SummaryText(test.seconds) + "\n";
  // An empty list is explained with the largest group that sat the same tasks, so the reader sees
  // how far it fell short of kAlphaCandidates.
  if (test.alpha.empty()) {
    text += "  Cronbach's alpha: not computed: no set of tasks was sat by " +
            std::to_string(kAlphaCandidates) + " candidates or more (at most " +
            std::to_string(test.largest_same_tasks) + ")\n";
  } else {
    text += "  Cronbach's alpha, computable for " + std::to_string(test.tasks_with_alpha) + " of " +
            Plural(test.tasks_drawn, "task", "tasks") + " drawn:\n";
    for (const AlphaGroup& group : test.alpha) {
      std::string tasks;
      for (const int task : group.tasks) tasks += (tasks.empty() ? "" : " ") + std::to_string(task);
      text += "    " + Decimal(group.alpha) + " over " + std::to_string(group.candidates) +
              " candidates who sat tasks " + tasks + "\n";
    }
  }
  if (test.repeats.empty()) return text + "  nobody sat more than once\n";
  text += "  sat more than once:\n";
  for (const RepeatSitter& repeat : test.repeats) {
    // Sittings joined by name alone have personal_number 0 here; each sitting then shows its own
    // number below, so the reader can judge whether it is one person.
    text += "    " + (repeat.personal_number > 0 ? "number " + std::to_string(repeat.personal_number)
                                                 : std::string("the same name")) +
            ", " + EscapeControls(repeat.name) + ":";
    for (std::size_t k = 0; k < repeat.sittings.size(); ++k) {
      const Sitting& sitting = repeat.sittings[k];
      text += (k == 0 ? " " : "; ") + sitting.date + " mark " + sitting.mark;
      if (repeat.personal_number == 0) text += " (number " + std::to_string(sitting.personal_number) + ")";
    }
    text += "\n";
  }
  return text;
}

}  // namespace

std::string Percent(std::optional<double> share) {
  // 0.625 gives 62.5 %; the doubled percent sign in the format prints one.
  return share ? Format("%.1f %%", *share * 100) : "—";
}

std::string Decimal(std::optional<double> value) {
  if (!value) return "—";
  std::string text = Format("%.2f", *value);
  // A small negative value such as -0.004 rounds to -0.00, and the sign would suggest a direction
  // that the two decimals do not show.
  return text == "-0.00" ? "0.00" : text;
}

std::string Seconds(std::optional<double> value) {
  if (!value) return "—";
  std::string text = Format("%.1f", *value);
  // Whole numbers lose their decimal: 12.0 becomes 12, while 12.5 stays. The test is on the
  // rounded text, so 11.96 also becomes 12.
  if (text.size() > 2 && text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

std::string AnalysisText(const Analysis& analysis, const std::string& source) {
  std::string text = "Item analysis of " + source + ": " +
                     Plural(analysis.sittings, "sitting", "sittings");
  if (analysis.sittings > 0) {
    text += analysis.first_date == analysis.last_date
                ? " on " + analysis.first_date
                : " from " + analysis.first_date + " to " + analysis.last_date;
  }
  text += "\n\n";
  for (const TaskFigures& task : analysis.tasks) text += TaskText(task);
  for (const TestFigures& test : analysis.tests) text += TestText(test);
  return text;
}

}  // namespace kv::tools
