#include "tools/analysis_html.h"

#include <algorithm>

#include "common/messages.h"
#include "tools/analysis_text.h"
#include "tools/html_page.h"

namespace kv::tools {

namespace {

std::string Number(double value) {
  char text[32] = {};
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Candidates per mark, one bar each.
std::string MarksChart(const TestFigures& test) {
  constexpr double kWidth = 360, kBase = 150, kTop = 20;
  const int most = std::max(1, *std::max_element(test.marks.begin(), test.marks.end()));
  std::string svg = "<svg class=\"chart\" style=\"max-width: 360px\" viewBox=\"0 0 360 180\" "
                    "role=\"img\" aria-label=\"marks\">";
  for (int k = 0; k < 4; ++k) {
    const double height = (kBase - kTop) * test.marks[k] / most;
    const double x = 30 + k * 82;
    svg += "<rect x=\"" + Number(x) + "\" y=\"" + Number(kBase - height) + "\" width=\"60\" height=\"" +
           Number(height) + "\" fill=\"var(--bar)\"/>";
    svg += "<text x=\"" + Number(x + 30) + "\" y=\"" + Number(kBase - height - 4) +
           "\" text-anchor=\"middle\" font-size=\"14\">" + std::to_string(test.marks[k]) + "</text>";
    svg += "<text x=\"" + Number(x + 30) + "\" y=\"" + Number(kBase + 20) +
           "\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">" + std::to_string(k + 2) +
           "</text>";
  }
  svg += "<line x1=\"20\" y1=\"150\" x2=\"" + Number(kWidth - 10) + "\" y2=\"150\" stroke=\"#333\"/>";
  return svg + "</svg>";
}

// One row per task drawn: its share correct, and the guess score marked.
std::string ShareChart(const Analysis& analysis) {
  constexpr int kRow = 18, kLeft = 70, kBar = 480;
  int rows = 0;
  for (const TaskFigures& task : analysis.tasks) rows += task.drawn > 0 ? 1 : 0;
  const int height = kRow * rows + 24;
  std::string svg = "<svg class=\"chart\" viewBox=\"0 0 600 " + std::to_string(height) +
                    "\" role=\"img\" aria-label=\"share correct per task\">";
  int row = 0;
  for (const TaskFigures& task : analysis.tasks) {
    if (task.drawn == 0) continue;
    const int y = row++ * kRow;
    const double share = task.Share(task.correct);
    svg += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + std::to_string(y + 13) +
           "\" text-anchor=\"end\" font-size=\"12\">" + std::to_string(task.task) + "</text>";
    svg += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(y + 2) +
           "\" width=\"" + Number(kBar * share) + "\" height=\"" + std::to_string(kRow - 4) +
           "\" fill=\"" + (task.flags.empty() ? "var(--bar)" : "var(--flag)") + "\"/>";
    svg += "<text x=\"" + Number(kLeft + kBar * share + 4) + "\" y=\"" + std::to_string(y + 13) +
           "\" font-size=\"11\">" + HtmlEscaped(Percent(share)) + "</text>";
    if (task.guess_score) {
      const double x = kLeft + kBar * *task.guess_score;
      svg += "<line x1=\"" + Number(x) + "\" y1=\"" + std::to_string(y) + "\" x2=\"" + Number(x) +
             "\" y2=\"" + std::to_string(y + kRow) + "\" stroke=\"#000\" stroke-dasharray=\"2 2\"/>";
    }
  }
  const int axis = row * kRow + 4;
  for (int percent = 0; percent <= 100; percent += 25) {
    const double x = kLeft + kBar * percent / 100.0;
    svg += "<text x=\"" + Number(x) + "\" y=\"" + std::to_string(axis + 14) +
           "\" text-anchor=\"middle\" font-size=\"11\">" + std::to_string(percent) + " %</text>";
  }
  return svg + "</svg>";
}

std::string Row(const std::string& name, const std::string& value) {
  return "<tr><th>" + name + "</th><td class=\"n\">" + HtmlEscaped(value) + "</td></tr>";
}

std::string Card(const TaskFigures& task, const LibraryFile* library, std::vector<std::string>& notes) {
  std::string card = "<div class=\"card\"><h3>Task " + std::to_string(task.task) + "</h3>";
  if (library && static_cast<std::size_t>(task.task) < library->records.size() &&
      library->records[task.task].located) {
    const program::RecordReading reading = program::ReadTaskRecord(library->records[task.task].bytes);
    std::string error;
    std::optional<std::string> picture;
    if (reading.fault == program::RecordFault::None) {
      std::vector<std::string> labels;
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
  if (task.drawn == 0) return card + "<p class=\"muted\">never drawn</p></div>";
  card += "<table>";
  card += Row("drawn", std::to_string(task.drawn));
  card += Row("correct", Percent(task.Share(task.correct)));
  card += Row("wrong", Percent(task.Share(task.wrong)));
  card += Row("timed out", Percent(task.Share(task.timed_out)));
  std::string chosen;
  for (std::size_t region = 0; region < task.chosen.size(); ++region) {
    chosen += (region == 0 ? "" : ", ") + std::to_string(region) + ": " + std::to_string(task.chosen[region]) +
              (static_cast<int>(region) == task.correct_region ? " ✓" : "");
  }
  card += Row("regions chosen", chosen.empty() ? "—" : chosen);
  card += Row("seconds, median / mean", Seconds(task.median_seconds) + " / " + Seconds(task.mean_seconds));
  card += Row("point-biserial", Decimal(task.point_biserial));
  card += Row("upper–lower", Decimal(task.upper_lower));
  card += Row("discriminative efficiency", Percent(task.efficiency));
  card += Row("random guess score", Percent(task.guess_score));
  card += "</table>";
  if (!task.flags.empty()) {
    card += "<ul class=\"flags\">";
    for (const TaskFlag flag : task.flags) card += std::string("<li>") + TaskFlagText(flag) + "</li>";
    card += "</ul>";
  }
  return card + "</div>";
}

std::string Summary(const kv::tools::Summary& summary) {
  return Seconds(summary.mean) + " / " + Seconds(summary.median) + " / " + std::to_string(summary.least) +
         "–" + std::to_string(summary.most);
}

std::string TestSection(const TestFigures& test) {
  std::string html = "<h2>Test of " + std::to_string(test.tasks_per_test) + " tasks: " +
                     std::to_string(test.candidates) + " candidates</h2>";
  html += "<div class=\"cards\"><div class=\"card\"><h3>Marks</h3>" + MarksChart(test) + "</div>";
  html += "<div class=\"card\"><table>";
  html += Row("score, mean / median / range", Summary(test.score));
  html += Row("seconds, mean / median / range", Summary(test.seconds));
  if (test.alpha.empty()) {
    html += Row("Cronbach's alpha", "not computed: at most " + std::to_string(test.largest_same_tasks) +
                                        " candidates sat the same tasks");
  } else {
    for (const AlphaGroup& group : test.alpha) {
      html += Row("Cronbach's alpha",
                  Decimal(group.alpha) + " over " + std::to_string(group.candidates) + " candidates" +
                      (group.constant_tasks.empty()
                           ? ""
                           : ", without " + std::to_string(group.constant_tasks.size()) +
                                 " task(s) all answered alike"));
    }
    html += Row("tasks it covers", std::to_string(test.tasks_with_alpha) + " of " +
                                       std::to_string(test.tasks_drawn));
  }
  html += "</table></div></div>";
  if (!test.repeats.empty()) {
    html += "<h3>Sat more than once</h3><table><tr><th>number</th><th>name</th><th>sittings</th></tr>";
    for (const RepeatSitter& repeat : test.repeats) {
      std::string sittings;
      for (const Sitting& sitting : repeat.sittings) {
        sittings += (sittings.empty() ? "" : "; ") + sitting.date + " mark " + sitting.mark;
        if (repeat.personal_number == 0) sittings += " (number " + std::to_string(sitting.personal_number) + ")";
      }
      html += "<tr><td class=\"n\">" +
              (repeat.personal_number > 0 ? std::to_string(repeat.personal_number) : std::string("—")) +
              "</td><td>" + HtmlEscaped(repeat.name) + "</td><td>" + HtmlEscaped(sittings) + "</td></tr>";
    }
    html += "</table>";
  }
  return html;
}

}  // namespace

std::string AnalysisHtml(const Analysis& analysis, const LibraryFile* library,
                         const std::string& source, std::vector<std::string>& notes) {
  std::string body = "<h1>Item analysis</h1><p class=\"muted\">" + HtmlEscaped(source) + ": " +
                     std::to_string(analysis.sittings) + " sittings";
  if (analysis.sittings > 0) {
    body += ", " + HtmlEscaped(analysis.first_date) + " to " + HtmlEscaped(analysis.last_date);
  }
  body += "</p>";
  for (const TestFigures& test : analysis.tests) body += TestSection(test);
  body += "<h2>Share correct per task</h2><p class=\"muted\">Red: flagged; dashed: the random "
          "guess score.</p>" + ShareChart(analysis);
  body += "<h2>Tasks</h2><p class=\"muted\">Each region is labelled with its number and how many "
          "chose it; the correct one is green.</p><div class=\"cards\">";
  for (const TaskFigures& task : analysis.tasks) body += Card(task, library, notes);
  body += "</div>";
  return HtmlPage("Item analysis: " + source, "", body);
}

}  // namespace kv::tools
