/*
 * Turns analysed test sittings into one HTML page, built up by joining strings. AnalysisHtml sets
 * the order: a section for each test, a chart of the share correct over the tasks drawn, then a
 * card for each task, all handed to HtmlPage with the styles. Words are translated first and
 * escaped last, at the point where they enter the markup, while SVG pictures go in as they are. A
 * task picture that cannot be made does not stop the page: the reason is added to the caller's
 * notes.
 */
#include "tools/analysis_html.h"

#include <algorithm>

#include "common/messages.h"
#include "tools/analysis_tables.h"
#include "tools/analysis_text.h"
#include "tools/html_page.h"

namespace kv::tools {

namespace {

// For coordinates and CSS lengths, not for text shown to the reader: 43.333 becomes 43.3. SVG and
// CSS need a decimal point, and snprintf takes its decimal sign from the C locale, so LC_NUMERIC
// must be one that uses a point.
std::string Number(double value) {
  char text[32] = {};
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Gives a std::string, so that the result can be joined with + to literals.
std::string Tr(const char* english) { return text::Tr(english); }

// Sittings per mark, one bar each.
std::string MarksChart(const TestFigures& test) {
  constexpr double kWidth = 360, kBase = 150, kTop = 20;
  // The highest count fills the full height and the others are scaled to it. The floor of 1 avoids
  // dividing by zero when there are no marks at all.
  const int most = std::max(1, *std::max_element(test.marks.begin(), test.marks.end()));
  std::string svg = "<svg class=\"chart\" style=\"max-width: 360px\" viewBox=\"0 0 360 180\" "
                    "role=\"img\" aria-label=\"" + HtmlEscaped(Tr("marks")) + "\">";
  for (int k = 0; k < 4; ++k) {
    // With counts 1, 0, 4, 2 the heights are 32.5, 0, 130 and 65. SVG's y grows downwards, so a
    // bar starts at kBase - height to stand on the base line.
    const double height = (kBase - kTop) * test.marks[k] / most;
    const double x = 30 + k * 82;
    svg += "<rect x=\"" + Number(x) + "\" y=\"" + Number(kBase - height) + "\" width=\"60\" height=\"" +
           Number(height) + "\" fill=\"var(--bar)\"/>";
    // The count sits 4 units above its bar; for the tallest bar that is y = 16, inside the space
    // kTop keeps free.
    svg += "<text x=\"" + Number(x + 30) + "\" y=\"" + Number(kBase - height - 4) +
           "\" text-anchor=\"middle\" font-size=\"14\">" + std::to_string(test.marks[k]) + "</text>";
    // Index 0 holds mark 2 and index 3 holds mark 5.
    svg += "<text x=\"" + Number(x + 30) + "\" y=\"" + Number(kBase + 20) +
           "\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">" + std::to_string(k + 2) +
           "</text>";
  }
  // The 150 here is kBase written out, as 360 in the viewBox is kWidth; change them together.
  svg += "<line x1=\"20\" y1=\"150\" x2=\"" + Number(kWidth - 10) + "\" y2=\"150\" stroke=\"#333\"/>";
  return svg + "</svg>";
}

// One row per task drawn: its share correct as a bar on a track of 100 %,
// the guess score marked on it, and for a flagged task (a red bar) the
// reasons under it. A bar of 0 % keeps a sliver, so that it is seen. Rows
// of HTML, so that the chart wraps its words on a narrow screen.
std::string ShareChart(const Analysis& analysis) {
  std::string html = "<div class=\"shares\" role=\"img\" aria-label=\"" +
                     HtmlEscaped(Tr("share correct per task")) + "\">";
  for (const TaskFigures& task : analysis.tasks) {
    // A task never drawn has no share to show; its card says so instead.
    if (task.drawn == 0) continue;
    const double share = task.Share(task.correct);
    const bool flagged = !task.flags.empty();
    html += std::string("<div class=\"share") + (flagged ? " flagged" : "") + "\" data-task=\"" +
            std::to_string(task.task) + "\"><span class=\"task\">" +
            std::to_string(task.task) + "</span><span class=\"track\"><span class=\"bar\" style=\"width: " +
            Number(share * 100) + "%\"></span>";
    // The guess score is optional and a fraction of 1, like the share: 0.25 puts the dashed line
    // at 25.0%.
    if (task.guess_score) {
      html += "<span class=\"guess\" style=\"left: " + Number(*task.guess_score * 100) + "%\"></span>";
    }
    html += "</span><span class=\"value\">" + HtmlEscaped(Percent(share)) + "</span>";
    if (flagged) {
      std::string reasons;
      for (const TaskFlag flag : task.flags) reasons += (reasons.empty() ? "" : "; ") + Tr(TaskFlagText(flag));
      html += "<span class=\"why\">" + HtmlEscaped(reasons) + "</span>";
    }
    html += "</div>";
  }
  return html + "</div>";
}

constexpr const char* kStyles = R"css(
.shares { display: grid; gap: 2px; max-width: 760px; }
.share { display: grid; grid-template-columns: 3em 1fr 4.5em; align-items: center; column-gap: 6px; }
.share .task { text-align: right; font-variant-numeric: tabular-nums; }
.share .track { position: relative; height: 14px; background: #e8e8e8; }
.share .bar { position: absolute; left: 0; top: 0; bottom: 0; min-width: 4px; background: var(--bar); }
.share.flagged .bar { background: var(--flag); }
.share .guess { position: absolute; top: -2px; bottom: -2px; border-left: 2px dashed #000; }
.share .value { font-size: 0.85em; font-variant-numeric: tabular-nums; }
.share .why { grid-column: 2 / 4; color: var(--flag); font-size: 0.85em; }
.group { display: contents; }
@media print {
  .cards.tasks { display: block; }
  .group { display: grid; grid-template-columns: 1fr 1fr; gap: 4mm; break-after: page;
           grid-auto-rows: 128mm; }
  .group:last-child { break-after: auto; }
  .card.task { overflow: hidden; font-size: 8pt; padding: 2mm; }
  .card.task .picture { width: 88%; margin: 0 auto; }
}
@media (max-width: 480px) { .share { grid-template-columns: 2.2em 1fr 4em; } }
)css";

// Escapes both cells, so callers pass plain text; markup or text already escaped would show up
// literally.
std::string Row(const std::string& name, const std::string& value) {
  return "<tr><th>" + HtmlEscaped(name) + "</th><td class=\"n\">" + HtmlEscaped(value) + "</td></tr>";
}

// The library may be null; the card then has its figures but no picture, and no note is made.
std::string Card(const TaskFigures& task, const LibraryFile* library, std::vector<std::string>& notes) {
  std::string card = "<div class=\"card task\"><h3>" +
                     HtmlEscaped(text::TrFormat("Task {1}", {text::Arg(task.task)})) + "</h3>";
  // The order matters: the pointer, then the bound, then the record itself. The task number is the
  // index into records, and a negative one becomes a huge size_t and fails the bound too.
  if (library && static_cast<std::size_t>(task.task) < library->records.size() &&
      library->records[task.task].located) {
    const program::RecordReading reading = program::ReadTaskRecord(library->records[task.task].bytes);
    std::string error;
    std::optional<std::string> picture;
    if (reading.fault == program::RecordFault::None) {
      std::vector<std::string> labels;
      // One label per region, number first: region 2 chosen 5 times gives "2: 5".
      for (std::size_t region = 0; region < task.chosen.size(); ++region) {
        labels.push_back(std::to_string(region) + ": " + std::to_string(task.chosen[region]));
      }
      picture = TaskPictureSvg(reading.record, labels, error);
    } else {
      error = text::Tr("its record cannot be read");
    }
    if (picture) {
      card += *picture;
    } else {
      notes.push_back(text::TrFormat("task {1}: no picture: {2}", {text::Arg(task.task), error}));
    }
  }
  // This return comes after the picture, so a task never drawn still shows what it looks like,
  // without a table of shares.
  if (task.drawn == 0) return card + "<p class=\"muted\">" + HtmlEscaped(Tr("never drawn")) + "</p></div>";
  card += "<table>";
  card += Row(Tr("drawn"), std::to_string(task.drawn));
  card += Row(Tr("correct"), Percent(task.Share(task.correct)));
  card += Row(Tr("wrong"), Percent(task.Share(task.wrong)));
  card += Row(Tr("timed out"), Percent(task.Share(task.timed_out)));
  std::string chosen;
  // A negative correct_region means there is no single region to tick, and RegionsChosen words the
  // list instead. Otherwise counts 3, 12, 5 with region 1 correct give "0: 3, 1: 12 ✓, 2: 5".
  if (task.correct_region >= 0) {
    for (std::size_t region = 0; region < task.chosen.size(); ++region) {
      chosen += (region == 0 ? "" : ", ") + std::to_string(region) + ": " + std::to_string(task.chosen[region]) +
                (static_cast<int>(region) == task.correct_region ? " ✓" : "");
    }
  } else {
    chosen = RegionsChosen(task, [](const char* english) { return std::string(text::Tr(english)); });
  }
  card += Row(Tr("regions chosen"), chosen.empty() ? "—" : chosen);
  // Median first here, whereas Summary puts the mean first; each label must keep the order of its
  // values.
  card += Row(Tr("seconds, median / mean"), Seconds(task.median_seconds) + " / " + Seconds(task.mean_seconds));
  card += Row(Tr("point-biserial"), Decimal(task.point_biserial));
  card += Row(Tr("upper-lower"), Decimal(task.upper_lower));
  card += Row(Tr("discriminative efficiency"), Percent(task.efficiency));
  card += Row(Tr("random guess score"), Percent(task.guess_score));
  card += "</table>";
  if (!task.flags.empty()) {
    card += "<ul class=\"flags\">";
    for (const TaskFlag flag : task.flags) card += "<li>" + HtmlEscaped(Tr(TaskFlagText(flag))) + "</li>";
    card += "</ul>";
  }
  return card + "</div>";
}

// Within this namespace plain Summary means this function, so the type is spelt in full. The order
// is mean, median, least–most, as the row labels in TestSection say.
std::string Summary(const kv::tools::Summary& summary) {
  return Seconds(summary.mean) + " / " + Seconds(summary.median) + " / " + std::to_string(summary.least) +
         "–" + std::to_string(summary.most);
}

std::string TestSection(const TestFigures& test) {
  // Each count is worded by itself, so that each gets its own plural form, and the sentence then
  // places the three: "Test of 10 tasks: 1 sitting of 1 candidate".
  std::string html =
      "<h2>" +
      HtmlEscaped(text::TrFormat(
          "Test of {1}: {2} of {3}",
          {text::TrCount("{1} task", "{1} tasks", static_cast<unsigned long>(test.tasks_per_test),
                         {text::Arg(test.tasks_per_test)}),
           text::TrCount("{1} sitting", "{1} sittings", static_cast<unsigned long>(test.sittings),
                         {text::Arg(test.sittings)}),
           text::TrCount("{1} candidate", "{1} candidates", static_cast<unsigned long>(test.people),
                         {text::Arg(test.people)})})) +
      "</h2>";
  html += "<div class=\"cards\"><div class=\"card\"><h3>" + HtmlEscaped(Tr("Marks")) + "</h3>" +
          MarksChart(test) + "</div>";
  html += "<div class=\"card\"><table>";
  html += Row(Tr("score, mean / median / range"), Summary(test.score));
  html += Row(Tr("seconds, mean / median / range"), Summary(test.seconds));
  if (test.alpha.empty()) {
    // The plural follows the second number, the largest count reached, and not the threshold that
    // fills {1}.
    html += Row(Tr("Cronbach's alpha"),
                text::TrCount("not computed: no set of tasks was sat {1} times or more (the most: {2} time)",
                              "not computed: no set of tasks was sat {1} times or more (the most: {2} times)",
                              static_cast<unsigned long>(test.largest_same_tasks),
                              {text::Arg(kAlphaCandidates), text::Arg(test.largest_same_tasks)}));
  } else {
    for (const AlphaGroup& group : test.alpha) {
      html += Row(Tr("Cronbach's alpha"),
                  Decimal(group.alpha) + " " +
                      text::TrCount("over {1} sitting", "over {1} sittings",
                                    static_cast<unsigned long>(group.candidates), {text::Arg(group.candidates)}) +
                      (group.constant_tasks.empty()
                           ? std::string()
                           : ", " + text::TrCount("{1} task left out: all answered it alike",
                                                  "{1} tasks left out: all answered them alike",
                                                  static_cast<unsigned long>(group.constant_tasks.size()),
                                                  {text::Arg(static_cast<int>(group.constant_tasks.size()))})));
    }
    html += Row(Tr("tasks it covers"),
                text::TrFormat("{1} of {2}", {text::Arg(test.tasks_with_alpha), text::Arg(test.tasks_drawn)}));
  }
  html += "</table></div></div>";
  if (!test.repeats.empty()) {
    html += "<h3>" + HtmlEscaped(Tr("Sat more than once")) + "</h3><table><tr><th>" + HtmlEscaped(Tr("number")) +
            "</th><th>" + HtmlEscaped(Tr("name")) + "</th><th>" + HtmlEscaped(Tr("sittings")) + "</th></tr>";
    for (const RepeatSitter& repeat : test.repeats) {
      // One row per name under which the number was given.
      for (const NamedSittings& named : ByName(repeat)) {
        std::string sittings;
        for (const Sitting* sitting : named.sittings) {
          sittings += (sittings.empty() ? "" : "; ") +
                      text::TrFormat("{1} mark {2}", {sitting->date, std::string(1, sitting->mark)});
          // A personal number of 0 means the sittings are not tied together by one number, so each
          // shows its own and the number column gets a dash.
          if (repeat.personal_number == 0) {
            sittings += " " + text::TrFormat("(number {1})", {text::Arg(sitting->personal_number)});
          }
        }
        html += "<tr><td class=\"n\">" +
                (repeat.personal_number > 0 ? std::to_string(repeat.personal_number) : std::string("—")) +
                "</td><td>" + HtmlEscaped(named.name) + "</td><td>" + HtmlEscaped(sittings) + "</td></tr>";
      }
    }
    html += "</table>";
  }
  return html;
}

}  // namespace

// Notes are appended, in task order, and what the caller already has there is kept.
std::string AnalysisHtml(const Analysis& analysis, const LibraryFile* library,
                         const std::string& source, std::vector<std::string>& notes) {
  const std::string sittings = text::TrCount("{1} sitting", "{1} sittings",
                                             static_cast<unsigned long>(analysis.sittings),
                                             {text::Arg(analysis.sittings)});
  std::string body = "<h1>" + HtmlEscaped(Tr("Item analysis")) + "</h1><p class=\"muted\">" +
                     HtmlEscaped(analysis.sittings > 0
                                     ? text::TrFormat("{1}: {2}, {3} to {4}", {source, sittings, analysis.first_date,
                                                                               analysis.last_date})
                                     : source + ": " + sittings) +
                     "</p>";
  for (const TestFigures& test : analysis.tests) body += TestSection(test);
  body += "<h2>" + HtmlEscaped(Tr("Share correct per task")) + "</h2><p class=\"muted\">" +
          HtmlEscaped(Tr("Red: flagged, with the reasons under the bar; dashed: the random guess score.")) +
          "</p>" + ShareChart(analysis);
  body += "<h2>" + HtmlEscaped(Tr("Tasks")) + "</h2><p class=\"muted\">" +
          HtmlEscaped(Tr("Each region is labelled with its number and how many chose it; the correct one is green.")) +
          "</p><div class=\"cards tasks\">";
  // Four cards to a printed page.
  for (std::size_t k = 0; k < analysis.tasks.size(); ++k) {
    if (k % 4 == 0) body += "<div class=\"group\">";
    body += Card(analysis.tasks[k], library, notes);
    // A group also closes after the last task, so that the tags balance: 6 tasks make groups of 4
    // and 2, and no tasks make none.
    if (k % 4 == 3 || k + 1 == analysis.tasks.size()) body += "</div>";
  }
  body += "</div>";
  return HtmlPage(text::TrFormat("Item analysis: {1}", {source}), kStyles, body);
}

}  // namespace kv::tools
