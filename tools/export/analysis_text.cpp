// SPDX-License-Identifier: Apache-2.0
#include "tools/export/analysis_text.h"

#include <algorithm>
#include <cstdio>

#include "common/escaped_text.h"
#include "common/messages.h"

namespace kv::tools {

// Builds the whole report as one string in memory. AnalysisText writes a heading, then appends a
// block for each task, a block for each test and last the Rasch section, so each helper returns
// finished text that ends in a line break or is empty. Figures that may be missing pass through
// Percent, Decimal or Seconds, which show a dash for none, and fixed wording goes through the
// text::Tr family so that it appears in the operator's language. Nothing is stored between calls.
std::string TestHeading(const results::TestFigures& test) {
  return text::TrFormat(
      "Test of {1}: {2} of {3}",
      {text::TrCount("{1} task", "{1} tasks", static_cast<unsigned long>(test.tasks_per_test),
                     {text::Arg(test.tasks_per_test)}),
       text::TrCount("{1} sitting", "{1} sittings", static_cast<unsigned long>(test.sittings),
                     {text::Arg(test.sittings)}),
       text::TrCount("{1} candidate", "{1} candidates", static_cast<unsigned long>(test.people),
                     {text::Arg(test.people)})});
}

namespace {

// The format must hold exactly one conversion for a double, as nothing checks it against the
// argument here. snprintf always ends the text with a zero byte and cuts a longer result at 63
// characters.
std::string Format(const char* format, double value) {
  char text[64] = {};
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The flags in the operator's language.
const char* FlagText(results::TaskFlag flag) {
  return text::Tr(results::TaskFlagText(flag));
}

// The task's line of the Rasch calibration.
std::string RaschTaskText(const results::RaschTask& task) {
  // The reason for leaving a task out goes first, because such a task gets this line in place of
  // its figures.
  if (task.excluded) {
    return "  " +
           text::TrFormat("Rasch: left out: {1}",
                          {text::Tr(results::RaschExclusionText(*task.excluded))}) +
           "\n";
  }
  // A task neither left out nor given a difficulty adds nothing, not even an empty line, to the
  // block that TaskText builds.
  if (!task.difficulty) return "";
  return "  " +
         text::TrFormat("Rasch: difficulty {1} ± {2} logits; infit {3}, outfit {4} (mean squares)",
                        {Decimal(task.difficulty), Decimal(task.standard_error),
                         Decimal(task.infit), Decimal(task.outfit)}) +
         "\n";
}

// Puts together the block of one task: counts, regions, times, discrimination, guess score, then
// its Rasch line and its flags.
std::string TaskText(const results::TaskFigures& task, const results::RaschCalibration& rasch) {
  // A task never drawn has no figures to show, so this one line is its whole block; its Rasch line
  // and its flags are not printed either.
  if (task.drawn == 0)
    return text::TrFormat("Task {1}: never drawn", {text::Arg(task.task)}) + "\n";
  // The draw count is passed twice: once as the number that selects singular or plural, and once
  // as the argument that is printed.
  std::string text =
      text::TrCount("Task {1}: drawn {2} time; correct {3}, wrong {4}, timed out {5}",
                    "Task {1}: drawn {2} times; correct {3}, wrong {4}, timed out {5}",
                    static_cast<unsigned long>(task.drawn),
                    {text::Arg(task.task), text::Arg(task.drawn), Percent(task.Share(task.correct)),
                     Percent(task.Share(task.wrong)), Percent(task.Share(task.timed_out))}) +
      "\n";
  text += std::string("  ") + text::Tr("regions chosen:");
  // A negative correct_region means the correct region is not known. No region in the loop below
  // can then be marked as correct, so the number of correct answers is given ahead of the list.
  if (task.correct_region < 0) {
    text += " " + text::TrFormat("correct {1};", {text::Arg(task.correct)});
  }
  // The index in `chosen` is the region's number. With chosen 3, 5, 1 and correct_region 1 the
  // loop adds " 0: 3, 1: 5 (correct), 2: 1".
  for (std::size_t region = 0; region < task.chosen.size(); ++region) {
    text += (region == 0 ? " " : ", ") + std::to_string(region) + ": " +
            std::to_string(task.chosen[region]);
    if (static_cast<int>(region) == task.correct_region)
      text += std::string(" ") + text::Tr("(correct)");
  }
  // With no entries the loop writes nothing, and these words keep the line from ending at its
  // colon.
  if (task.chosen.empty()) text += std::string(" ") + text::Tr("no wrong answer");
  text += "\n  " + text::TrFormat("seconds: median {1}, mean {2}",
                                  {Seconds(task.median_seconds), Seconds(task.mean_seconds)});
  text += "\n  " +
          text::TrFormat(
              "discrimination: point-biserial {1}, upper-lower {2}, discriminative "
              "efficiency {3}",
              {Decimal(task.point_biserial), Decimal(task.upper_lower), Percent(task.efficiency)});
  text += "\n  " +
          text::TrFormat("random guess score {1} beside {2} correct",
                         {Percent(task.guess_score), Percent(task.Share(task.correct))}) +
          "\n";
  // The calibration's tasks are indexed by task number, so the number is checked against the size
  // first. The cast turns a negative number into a huge one, which fails the same check.
  if (static_cast<std::size_t>(task.task) < rasch.tasks.size())
    text += RaschTaskText(rasch.tasks[task.task]);
  for (const results::TaskFlag flag : task.flags)
    text += std::string("  ! ") + FlagText(flag) + "\n";
  return text;
}

// Joins the numbers with single spaces: 4, 7, 12 becomes "4 7 12", and an empty list gives an
// empty string.
std::string TaskNumbers(const std::vector<int>& tasks) {
  std::string numbers;
  for (const int task : tasks) numbers += (numbers.empty() ? "" : " ") + std::to_string(task);
  return numbers;
}

// How many tasks share the scale, which were left out and why, which were
// drawn too seldom, and how well the abilities tell the sittings apart.
std::string RaschText(const results::RaschCalibration& rasch) {
  // The block before ends with its own line break, so this one makes an empty line between them.
  std::string text = "\n";
  // Each case adds its sentence without a line break; the one after the switch ends the line for
  // all of them. NotConverged shares the case of Calibrated because its figures are printed too,
  // followed by a warning.
  switch (rasch.status) {
    case results::RaschStatus::TooFewTasks:
      text += text::Tr("Rasch calibration: not computed: fewer than 2 tasks can be calibrated");
      break;
    case results::RaschStatus::TooManyTasks:
      text += text::TrFormat("Rasch calibration: not computed: more than {1} tasks",
                             {text::Arg(results::kRaschMostTasks)});
      break;
    case results::RaschStatus::Calibrated:
    case results::RaschStatus::NotConverged:
      text += text::TrCount("Rasch calibration: {1} task of {2} on one scale (logits)",
                            "Rasch calibration: {1} tasks of {2} on one scale (logits)",
                            static_cast<unsigned long>(rasch.calibrated_tasks),
                            {text::Arg(rasch.calibrated_tasks),
                             text::Arg(static_cast<long long>(rasch.tasks.size()))});
      if (rasch.status == results::RaschStatus::NotConverged) {
        text +=
            "\n  ! " + std::string(text::Tr(
                           "the calibration did not converge: its figures are not to be trusted"));
      }
      break;
  }
  text += "\n";
  // The left out, by their reason.
  for (const results::RaschExclusion why :
       {results::RaschExclusion::AllCorrect, results::RaschExclusion::AllWrong,
        results::RaschExclusion::NotLinked, results::RaschExclusion::NotDrawn}) {
    // Gathered afresh for each reason, so the reasons appear in the order listed above while the
    // tasks keep their order in rasch.excluded.
    std::vector<int> tasks;
    for (const results::RaschExcluded& excluded : rasch.excluded) {
      if (excluded.why == why) tasks.push_back(excluded.task);
    }
    // A reason that applies to no task gets no line.
    if (tasks.empty()) continue;
    text += "  " +
            text::TrFormat("left out ({1}): {2}",
                           {text::Tr(results::RaschExclusionText(why)), TaskNumbers(tasks)}) +
            "\n";
  }
  std::vector<int> few;
  for (const results::RaschTask& task : rasch.tasks) {
    if (task.few_draws) few.push_back(task.task);
  }
  if (!few.empty()) {
    // Singular or plural follows the threshold kReliableDraws, since that is the number beside the
    // counted word, and not how many tasks are listed.
    text += "  ! " +
            text::TrCount("drawn fewer than {1} time, calibrated but unreliable: {2}",
                          "drawn fewer than {1} times, calibrated but unreliable: {2}",
                          static_cast<unsigned long>(results::kReliableDraws),
                          {text::Arg(results::kReliableDraws), TaskNumbers(few)}) +
            "\n";
  }
  // The other two statuses mean that nothing was computed, so the line would have no figure to
  // report.
  if (rasch.status == results::RaschStatus::Calibrated ||
      rasch.status == results::RaschStatus::NotConverged) {
    text += "  " +
            text::TrFormat("person separation reliability {1}",
                           {Decimal(rasch.separation_reliability)}) +
            "\n";
  }
  return text;
}

// Mean and median use the format of Seconds for scores as well: 7.0 prints as "7" and 6.5 as
// "6.5".
std::string SummaryText(const results::Summary& summary) {
  return text::TrFormat("mean {1}, median {2}, {3} to {4}",
                        {Seconds(summary.mean), Seconds(summary.median), text::Arg(summary.least),
                         text::Arg(summary.most)});
}

std::string TestText(const results::TestFigures& test) {
  std::string text = "\n" + TestHeading(test) + "\n";
  // marks[0] counts the mark 2, so a mark is found at its value less two: mark 5 is marks[3].
  text += "  " +
          text::TrFormat("marks: 2: {1}, 3: {2}, 4: {3}, 5: {4}",
                         {text::Arg(test.marks[0]), text::Arg(test.marks[1]),
                          text::Arg(test.marks[2]), text::Arg(test.marks[3])}) +
          "\n";
  text += "  " + text::TrFormat("score: {1}", {SummaryText(test.score)}) + "\n";
  text += "  " + text::TrFormat("seconds: {1}", {SummaryText(test.seconds)}) + "\n";
  // An empty list means no group of sittings reached kAlphaCandidates; the line then gives the
  // largest group found. The plural follows that second number, which stands next to the counted
  // word.
  if (test.alpha.empty()) {
    text += "  " +
            text::TrCount(
                "Cronbach's alpha: not computed: no set of tasks was sat {1} times or more (the "
                "most: {2} time)",
                "Cronbach's alpha: not computed: no set of tasks was sat {1} times or more (the "
                "most: {2} times)",
                static_cast<unsigned long>(test.largest_same_tasks),
                {text::Arg(results::kAlphaCandidates), text::Arg(test.largest_same_tasks)}) +
            "\n";
  } else {
    // The number of drawn tasks is a counted phrase of its own, translated first and then
    // inserted, because one TrCount call can bend only one noun.
    text += "  " +
            text::TrFormat("Cronbach's alpha, computable for {1} of {2} drawn:",
                           {text::Arg(test.tasks_with_alpha),
                            text::TrCount("{1} task", "{1} tasks",
                                          static_cast<unsigned long>(test.tasks_drawn),
                                          {text::Arg(test.tasks_drawn)})}) +
            "\n";
    // One line for each group that sat the same tasks. Tasks that all its candidates answered
    // alike are counted at the end of the line, and only when there are some.
    for (const results::AlphaGroup& group : test.alpha) {
      std::string tasks;
      for (const int task : group.tasks) tasks += (tasks.empty() ? "" : " ") + std::to_string(task);
      text +=
          "    " +
          text::TrCount("{1} over {2} candidate who sat tasks {3}",
                        "{1} over {2} candidates who sat tasks {3}",
                        static_cast<unsigned long>(group.candidates),
                        {Decimal(group.alpha), text::Arg(group.candidates), tasks}) +
          (group.constant_tasks.empty()
               ? std::string()
               : ", " + text::TrCount("{1} task left out: all answered it alike",
                                      "{1} tasks left out: all answered them alike",
                                      static_cast<unsigned long>(group.constant_tasks.size()),
                                      {text::Arg(static_cast<int>(group.constant_tasks.size()))})) +
          "\n";
    }
  }
  if (test.repeats.empty()) return text + "  " + text::Tr("nobody sat more than once") + "\n";
  text += "  " + std::string(text::Tr("sat more than once:")) + "\n";
  for (const results::RepeatSitter& repeat : test.repeats) {
    const std::vector<NamedSittings> names = ByName(repeat);
    // A positive number means the sittings share that number and may carry several names;
    // otherwise they share the name. One name reads "number 12, A: ...", two read "number 12, 2
    // names: A: ... | B: ...".
    text +=
        "    " +
        (repeat.personal_number > 0
             ? text::TrFormat("number {1}", {text::Arg(repeat.personal_number)})
             : std::string(text::Tr("the same name"))) +
        (names.size() > 1
             ? ", " +
                   text::TrCount("{1} name", "{1} names", static_cast<unsigned long>(names.size()),
                                 {text::Arg(static_cast<long long>(names.size()))}) +
                   ":"
             : std::string(","));
    for (std::size_t n = 0; n < names.size(); ++n) {
      // Names are data from the results, so control characters are escaped before the text can
      // reach a terminal.
      text += (n == 0 ? " " : " | ") + common::EscapeControls(names[n].name) + ":";
      for (std::size_t k = 0; k < names[n].sittings.size(); ++k) {
        const results::Sitting& sitting = *names[n].sittings[k];
        text += (k == 0 ? " " : "; ") +
                text::TrFormat("{1} mark {2}", {sitting.date, std::string(1, sitting.mark)});
        // Sittings grouped by name alone can have different numbers, so each shows its own.
        if (repeat.personal_number == 0) {
          text += " " + text::TrFormat("(number {1})", {text::Arg(sitting.personal_number)});
        }
      }
    }
    text += "\n";
  }
  return text;
}

}  // namespace

// Groups by a linear search through a vector, which keeps the names in the order they first occur:
// sittings under A, B, A give A with two and B with one. The result points into repeat.sittings,
// so `repeat` must outlive it and stay unchanged.
std::vector<NamedSittings> ByName(const results::RepeatSitter& repeat) {
  std::vector<NamedSittings> names;
  for (const results::Sitting& sitting : repeat.sittings) {
    // Under different numbers the name is one (case and blanks aside).
    const std::string& name = repeat.personal_number > 0 ? sitting.name : repeat.name;
    auto found = std::find_if(names.begin(), names.end(),
                              [&name](const NamedSittings& named) { return named.name == name; });
    // Inserting may move the vector's storage, so `found` has to be taken from what insert
    // returns.
    if (found == names.end()) found = names.insert(names.end(), {name, {}});
    found->sittings.push_back(&sitting);
  }
  return names;
}

// Zero and none stay apart: a share of 0 prints "0.0 %", a missing one a dash.
std::string Percent(std::optional<double> share) {
  return share ? Format("%.1f %%", *share * 100) : "—";
}

std::string Decimal(std::optional<double> value) {
  if (!value) return "—";
  std::string text = Format("%.2f", *value);
  // A small negative value such as -0.004 rounds to "-0.00"; the sign is dropped so that zero has
  // one form.
  return text == "-0.00" ? "0.00" : text;
}

std::string Seconds(std::optional<double> value) {
  if (!value) return "—";
  std::string text = Format("%.1f", *value);
  // The ending is looked at after rounding, so 9.96 becomes "10.0" and then "10". The size check
  // comes first and keeps at least one character.
  if (text.size() > 2 && text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

std::string AnalysisText(const results::Analysis& analysis, const std::string& source) {
  const std::string sittings =
      text::TrCount("{1} sitting", "{1} sittings", static_cast<unsigned long>(analysis.sittings),
                    {text::Arg(analysis.sittings)});
  std::string text;
  // Without sittings there are no dates to name. If the first and last dates are equal, the
  // heading gives one date instead of a range.
  if (analysis.sittings == 0) {
    text = text::TrFormat("Item analysis of {1}: {2}", {source, sittings});
  } else if (analysis.first_date == analysis.last_date) {
    text =
        text::TrFormat("Item analysis of {1}: {2} on {3}", {source, sittings, analysis.first_date});
  } else {
    text = text::TrFormat("Item analysis of {1}: {2} from {3} to {4}",
                          {source, sittings, analysis.first_date, analysis.last_date});
  }
  text += "\n\n";
  // Task blocks follow each other without a gap, while each test block and the Rasch section bring
  // their own empty line, so the order here also sets the spacing.
  for (const results::TaskFigures& task : analysis.tasks) text += TaskText(task, analysis.rasch);
  for (const results::TestFigures& test : analysis.tests) text += TestText(test);
  text += RaschText(analysis.rasch);
  return text;
}

}  // namespace kv::tools
