// SPDX-License-Identifier: Apache-2.0
#include "tools/export/analysis_html.h"

#include <algorithm>
#include <cmath>

#include "common/messages.h"
#include "tools/export/analysis_tables.h"
#include "tools/export/analysis_text.h"
#include "tools/library/html_page.h"

namespace kv::tools {

namespace {

// Builds the page of the item analysis as HTML with its charts drawn in inline SVG and CSS.
// AnalysisHtml sets the order: the sections of the tests, the chart of shares, the cards of the
// tasks, then the calibration. The helpers write to one shared HtmlWriter as they run, so each
// must close exactly the elements it opened, or whatever follows lands inside the wrong one.
// Coordinates and CSS percentages go through Number, which rounds to one decimal. Figures that are
// missing are left out, dashed or explained in words, and a picture that cannot be drawn is told
// to the notes without stopping the page.
std::string Number(double value) {
  char text[32] = {};
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string Tr(const char* english) {
  return text::Tr(english);
}

// Sittings per mark, one bar each.
void MarksChart(web::HtmlWriter& html, const results::TestFigures& test) {
  constexpr double kWidth = 360, kBase = 150, kTop = 20;
  // At least 1, so that a test without sittings gives flat bars and not a division by zero.
  const int most = std::max(1, *std::max_element(test.marks.begin(), test.marks.end()));
  html.Open("svg", {{"class", "chart"},
                    {"style", "max-width: 360px"},
                    {"viewBox", "0 0 360 180"},
                    {"role", "img"},
                    {"aria-label", Tr("marks")}});
  for (int k = 0; k < 4; ++k) {
    // The tallest bar takes the full 130 units and the others are in proportion: counts of 2, 4, 8
    // and 6 give heights of 32.5, 65, 130 and 97.5. SVG measures y downwards, so a bar starts at
    // the base less its height.
    const double height = (kBase - kTop) * test.marks[k] / most;
    const double x = 30 + k * 82;
    html.Empty("rect", {{"x", Number(x)},
                        {"y", Number(kBase - height)},
                        {"width", "60"},
                        {"height", Number(height)},
                        {"fill", "var(--bar)"}});
    html.Element("text",
                 {{"x", Number(x + 30)},
                  {"y", Number(kBase - height - 4)},
                  {"text-anchor", "middle"},
                  {"font-size", "14"}},
                 std::to_string(test.marks[k]));
    // Slot k counts the mark k + 2, so the four bars stand for the marks 2 to 5.
    html.Element("text",
                 {{"x", Number(x + 30)},
                  {"y", Number(kBase + 20)},
                  {"text-anchor", "middle"},
                  {"font-size", "16"},
                  {"font-weight", "bold"}},
                 std::to_string(k + 2));
  }
  html.Empty("line", {{"x1", "20"},
                      {"y1", "150"},
                      {"x2", Number(kWidth - 10)},
                      {"y2", "150"},
                      {"stroke", "#333"}});
  html.Close();
}

// One row per task drawn: its share correct as a bar on a track of 100 %,
// the guess score marked on it, and for a flagged task (a red bar) the
// reasons under it. A bar of 0 % keeps a sliver, so that it is seen. Rows
// of HTML, so that the chart wraps its words on a narrow screen.
void ShareChart(web::HtmlWriter& html, const results::Analysis& analysis) {
  html.Open("div",
            {{"class", "shares"}, {"role", "img"}, {"aria-label", Tr("share correct per task")}});
  for (const results::TaskFigures& task : analysis.tasks) {
    // A task never drawn has no share to show, so the task numbers down the chart may skip.
    if (task.drawn == 0) continue;
    const double share = task.Share(task.correct);
    const bool flagged = !task.flags.empty();
    const std::string number = std::to_string(task.task);
    // The class "flagged" is what turns the bar red through kStyles; the text of the row does not
    // depend on it.
    html.Open("div", {{"class", flagged ? "share flagged" : "share"}, {"data-task", number}});
    html.Element("span", {{"class", "task"}}, number);
    html.Open("span", {{"class", "track"}});
    html.Element("span", {{"class", "bar"}, {"style", "width: " + Number(share * 100) + "%"}}, "");
    // The guess score is a share of the same track as the bar: 0.25 puts the dashed mark at 25.0
    // %, so bar and mark can be compared by eye.
    if (task.guess_score) {
      html.Element(
          "span", {{"class", "guess"}, {"style", "left: " + Number(*task.guess_score * 100) + "%"}},
          "");
    }
    // Closes the track alone. The value and the reasons must be children of the row, since its
    // grid places them: the value in the third column, the reasons on a line of their own under
    // the bar.
    html.Close();
    html.Element("span", {{"class", "value"}}, Percent(share));
    if (flagged) {
      std::string reasons;
      for (const results::TaskFlag flag : task.flags)
        reasons += (reasons.empty() ? "" : "; ") + Tr(results::TaskFlagText(flag));
      html.Element("span", {{"class", "why"}}, reasons);
    }
    html.Close();
  }
  html.Close();
}

// The class names here are those written by ShareChart, Card and AnalysisHtml, so a rename has to
// be made on both sides. On screen a group has "display: contents", so its cards flow as if they
// stood directly in the list of cards. In print each group becomes a grid of two columns with rows
// of 128 mm and a page break after it, except after the last. A printed card hides what overflows
// its row, so a longer card loses its end on paper.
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

void Row(web::HtmlWriter& html, const std::string& name, const std::string& value) {
  html.Open("tr").Element("th", name).Element("td", {{"class", "n"}}, value).Close();
}

// Logits shown on the charts of the calibration: a figure beyond them
// (an ability of an all-right sitting, say) is drawn at the edge.
constexpr double kFurthestLogit = 8;

// Used for the extent of an axis as well as for the points on it, so that both agree: an ability
// of 11 counts as 8 in either place.
double ShownLogit(double logit) {
  return std::clamp(logit, -kFurthestLogit, kFurthestLogit);
}

// The abilities of the sittings that have one.
std::vector<double> Abilities(const results::RaschCalibration& rasch) {
  std::vector<double> abilities;
  for (const results::RaschPerson& person : rasch.persons) {
    if (person.ability) abilities.push_back(ShownLogit(*person.ability));
  }
  return abilities;
}

// Tasks and sittings on one logit scale, in bands of equal width from the
// hardest down: to the left a bar of the sittings of that ability, to the
// right the numbers of the tasks of that difficulty.
void WrightMap(web::HtmlWriter& html, const results::RaschCalibration& rasch) {
  const std::vector<double> abilities = Abilities(rasch);
  // Both ends start at 0, so the scale takes in zero whatever the figures are, and a calibration
  // without any figures still has a place to start from.
  double low = 0, high = 0;
  for (const results::RaschTask& task : rasch.tasks) {
    if (!task.difficulty) continue;
    low = std::min(low, ShownLogit(*task.difficulty));
    high = std::max(high, ShownLogit(*task.difficulty));
  }
  for (const double ability : abilities) {
    low = std::min(low, ability);
    high = std::max(high, ability);
  }
  // Half a logit per band, doubled while the range would need more than 28 bands. A range from -8
  // to 8 would need 32, so it gets bands of one logit. The count is tested before the ends are
  // rounded outwards, so the map may come out one band longer than 28.
  double band = 0.5;
  while ((high - low) / band > 28) band *= 2;
  // The ends move outwards to whole multiples of the band: -1.3 and 2.1 with a band of 0.5 become
  // -1.5 and 2.5, which makes 8 bands. The top is kept at least one band above the bottom, so
  // there is at least one band; the search for the largest count below relies on that.
  low = std::floor(low / band) * band;
  high = std::max(low + band, std::ceil(high / band) * band);
  const int bands = static_cast<int>(std::lround((high - low) / band));
  std::vector<int> sittings(bands, 0);
  std::vector<std::vector<int>> tasks(bands);
  // Band 0 is the hardest, and a logit on an edge belongs to the band under it. From 2.5 down in
  // steps of 0.5, 2.1 falls into band 0 and -1.3 into band 7. The lowest edge itself, -1.5, would
  // give 8, one past the end, and the clamp brings it back to 7.
  const auto band_of = [&](double logit) {
    return std::clamp(static_cast<int>((high - logit) / band), 0, bands - 1);
  };
  for (const double ability : abilities) ++sittings[band_of(ability)];
  for (const results::RaschTask& task : rasch.tasks) {
    if (task.difficulty) tasks[band_of(ShownLogit(*task.difficulty))].push_back(task.task);
  }
  // At least 1, for a calibration in which no sitting has an ability.
  const int most = std::max(1, *std::max_element(sittings.begin(), sittings.end()));
  constexpr double kRow = 16, kTop = 24, kAxis = 300;
  // The picture grows with the number of bands, so its viewBox is computed and not fixed: 8 bands
  // give a height of 162.
  const double height = kTop + bands * kRow + 10;
  html.Open("svg", {{"class", "chart wright"},
                    {"style", "max-width: 620px"},
                    {"viewBox", "0 0 620 " + Number(height)},
                    {"role", "img"},
                    {"aria-label", Tr("Wright map")}});
  html.Element("text", {{"x", "40"}, {"y", "14"}, {"text-anchor", "end"}, {"font-size", "12"}},
               Tr("logits"));
  html.Element("text",
               {{"x", Number(kAxis - 8)}, {"y", "14"}, {"text-anchor", "end"}, {"font-size", "12"}},
               Tr("sittings by ability"));
  html.Element("text", {{"x", Number(kAxis + 8)}, {"y", "14"}, {"font-size", "12"}},
               Tr("tasks by difficulty"));
  for (int b = 0; b < bands; ++b) {
    const double y = kTop + b * kRow;
    // The fullest band is 210 units wide. Bars grow to the left from just beside the axis, so the
    // longest starts at x = 86, and its count, which ends at 82, still clears the scale labels
    // that end at 40.
    const double width = (kAxis - 90) * sittings[b] / most;
    // The label is the upper edge of the band, not its middle: 2.5, 2.0, 1.5 and so on down.
    html.Element(
        "text",
        {{"x", "40"}, {"y", Number(y + kRow - 4)}, {"text-anchor", "end"}, {"font-size", "11"}},
        Number(high - b * band));
    if (sittings[b] > 0) {
      html.Empty("rect", {{"class", "sittings"},
                          {"x", Number(kAxis - 4 - width)},
                          {"y", Number(y + 2)},
                          {"width", Number(width)},
                          {"height", Number(kRow - 4)},
                          {"fill", "var(--bar)"}});
      html.Element("text",
                   {{"x", Number(kAxis - 8 - width)},
                    {"y", Number(y + kRow - 4)},
                    {"text-anchor", "end"},
                    {"font-size", "11"}},
                   std::to_string(sittings[b]));
    }
    if (!tasks[b].empty()) {
      // As many numbers as the width takes, then how many more.
      std::string numbers;
      for (std::size_t k = 0; k < tasks[b].size(); ++k) {
        // Fifteen tasks in one band show the first twelve numbers and then "+3".
        if (k == 12) {
          numbers += " +" + std::to_string(tasks[b].size() - k);
          break;
        }
        numbers += (k == 0 ? "" : " ") + std::to_string(tasks[b][k]);
      }
      html.Element("text",
                   {{"class", "tasks"},
                    {"x", Number(kAxis + 8)},
                    {"y", Number(y + kRow - 4)},
                    {"font-size", "11"}},
                   numbers);
    }
  }
  html.Empty("line", {{"x1", Number(kAxis)},
                      {"y1", Number(kTop)},
                      {"x2", Number(kAxis)},
                      {"y2", Number(kTop + bands * kRow)},
                      {"stroke", "#333"}});
  html.Close();
}

// Each calibrated task's infit mean square against its difficulty, the
// band of good fit (0.7 to 1.3) shaded; a task outside it in red.
void FitPlot(web::HtmlWriter& html, const results::RaschCalibration& rasch) {
  constexpr double kLeft = 50, kRight = 600, kTop = 24, kBottom = 250, kBandLow = 0.7,
                   kBandHigh = 1.3;
  // The axes start with a range of their own and can only widen. That keeps the divisions in x_of
  // and y_of from having a zero divisor, even with no tasks at all, and keeps the shaded band from
  // 0.7 to 1.3 inside the plot.
  double low = -1, high = 1, least = 0.5, most = 1.5;
  for (const results::RaschTask& task : rasch.tasks) {
    if (!task.difficulty || !task.infit) continue;
    low = std::min(low, ShownLogit(*task.difficulty));
    high = std::max(high, ShownLogit(*task.difficulty));
    // One extreme task must not flatten all the others, so the vertical axis stops at 3.0 at the
    // top and 0 at the bottom. An infit of 5 widens it to 3.0 and is then drawn at that edge.
    least = std::min(least, std::max(0.0, *task.infit));
    most = std::max(most, std::min(3.0, *task.infit));
  }
  low = std::floor(low);
  high = std::ceil(high);
  // Rounded outwards to tenths, so that the labels of the two ends, printed with one decimal, are
  // true to their place: 1.74 makes the top 1.8.
  least = std::floor(least * 10) / 10;
  most = std::ceil(most * 10) / 10;
  // Linear from the left edge to the right one: on an axis from -2 to 3, a logit of 0.5 lies
  // halfway, at x = 325.
  const auto x_of = [&](double logit) {
    return kLeft + (kRight - kLeft) * (logit - low) / (high - low);
  };
  // Larger squares lie higher, and so have a smaller y. On the starting range of 0.5 to 1.5, a
  // square of 1 gives y = 137. The clamp holds points beyond the axis at its edge.
  const auto y_of = [&](double square) {
    return kBottom - (kBottom - kTop) * (std::clamp(square, least, most) - least) / (most - least);
  };
  html.Open("svg", {{"class", "chart fit"},
                    {"style", "max-width: 620px"},
                    {"viewBox", "0 0 620 290"},
                    {"role", "img"},
                    {"aria-label", Tr("item fit")}});
  // The rectangle begins at the upper limit, because y names its top edge. On the range 0.5 to 1.5
  // it runs from y = 69.2 over a height of 135.6.
  html.Empty("rect", {{"class", "band"},
                      {"x", Number(kLeft)},
                      {"y", Number(y_of(kBandHigh))},
                      {"width", Number(kRight - kLeft)},
                      {"height", Number(y_of(kBandLow) - y_of(kBandHigh))},
                      {"fill", "#dcefe1"}});
  html.Empty("line", {{"x1", Number(kLeft)},
                      {"y1", Number(y_of(1))},
                      {"x2", Number(kRight)},
                      {"y2", Number(y_of(1))},
                      {"stroke", "#888"},
                      {"stroke-dasharray", "4 3"}});
  for (const double square : {least, kBandLow, 1.0, kBandHigh, most}) {
    html.Element("text",
                 {{"x", Number(kLeft - 6)},
                  {"y", Number(y_of(square) + 4)},
                  {"text-anchor", "end"},
                  {"font-size", "11"}},
                 Number(square));
  }
  // Both ends were rounded to whole numbers, so steps of 1 are exact and the label of the last one
  // is not lost.
  for (double logit = low; logit <= high; logit += 1) {
    html.Element("text",
                 {{"x", Number(x_of(logit))},
                  {"y", Number(kBottom + 16)},
                  {"text-anchor", "middle"},
                  {"font-size", "11"}},
                 Number(logit));
  }
  html.Element("text",
               {{"x", Number((kLeft + kRight) / 2)},
                {"y", Number(kBottom + 34)},
                {"text-anchor", "middle"},
                {"font-size", "12"}},
               Tr("difficulty, logits"));
  html.Element("text", {{"x", Number(kLeft)}, {"y", "12"}, {"font-size", "12"}},
               Tr("infit mean square"));
  for (const results::RaschTask& task : rasch.tasks) {
    if (!task.difficulty || !task.infit) continue;
    const double x = x_of(ShownLogit(*task.difficulty)), y = y_of(*task.infit);
    // Judged by the infit itself and not by its clamped place, so a point held at the edge is
    // still red. The limits 0.7 and 1.3 count as fitting.
    const bool misfit = *task.infit < kBandLow || *task.infit > kBandHigh;
    // Opened rather than written empty, because it holds a title, which browsers show when the
    // pointer rests on the point. The Close after the title ends the circle, so the number beside
    // it is an element of its own.
    html.Open("circle", {{"class", "task"},
                         {"cx", Number(x)},
                         {"cy", Number(y)},
                         {"r", "4"},
                         {"fill", misfit ? "var(--flag)" : "var(--bar)"}});
    html.Element("title", text::TrFormat("Task {1}", {text::Arg(task.task)})).Close();
    html.Element("text", {{"x", Number(x + 6)}, {"y", Number(y - 5)}, {"font-size", "10"}},
                 std::to_string(task.task));
  }
  html.Empty("line", {{"x1", Number(kLeft)},
                      {"y1", Number(kBottom)},
                      {"x2", Number(kRight)},
                      {"y2", Number(kBottom)},
                      {"stroke", "#333"}});
  html.Close();
}

// The calibration in figures, then its two charts.
void RaschSection(web::HtmlWriter& html, const results::RaschCalibration& rasch) {
  html.Element("h2", Tr("Rasch calibration"));
  // Only these two statuses end the section early. A calibration that did not converge goes on to
  // its figures and charts, with a warning.
  if (rasch.status == results::RaschStatus::TooFewTasks ||
      rasch.status == results::RaschStatus::TooManyTasks) {
    html.Element("p", {{"class", "muted"}},
                 rasch.status == results::RaschStatus::TooFewTasks
                     ? std::string(Tr("not computed: fewer than 2 tasks can be calibrated"))
                     : text::TrFormat("not computed: more than {1} tasks",
                                      {text::Arg(results::kRaschMostTasks)}));
    return;
  }
  html.Open("div", {{"class", "cards"}}).Open("div", {{"class", "card"}}).Open("table");
  Row(html, Tr("tasks calibrated"),
      text::TrFormat("{1} of {2}", {text::Arg(rasch.calibrated_tasks),
                                    text::Arg(static_cast<long long>(rasch.tasks.size()))}));
  Row(html, Tr("person separation reliability"), Decimal(rasch.separation_reliability));
  // One row per reason, in this order, and none for a reason without tasks. The list is written
  // out by hand: a new reason has to be added here too, or its tasks vanish from the table without
  // a word.
  for (const results::RaschExclusion why :
       {results::RaschExclusion::AllCorrect, results::RaschExclusion::AllWrong,
        results::RaschExclusion::NotLinked, results::RaschExclusion::NotDrawn}) {
    std::string tasks;
    for (const results::RaschExcluded& excluded : rasch.excluded) {
      if (excluded.why == why) tasks += (tasks.empty() ? "" : " ") + std::to_string(excluded.task);
    }
    if (!tasks.empty())
      Row(html, text::TrFormat("left out ({1})", {Tr(results::RaschExclusionText(why))}), tasks);
  }
  std::string few;
  for (const results::RaschTask& task : rasch.tasks) {
    if (task.few_draws) few += (few.empty() ? "" : " ") + std::to_string(task.task);
  }
  if (!few.empty()) {
    Row(html,
        text::TrCount("drawn fewer than {1} time", "drawn fewer than {1} times",
                      static_cast<unsigned long>(results::kReliableDraws),
                      {text::Arg(results::kReliableDraws)}),
        few);
  }
  // Closes only the table. The card stays open, so that the warning below stands in it, under the
  // figures it concerns.
  html.Close();
  if (rasch.status == results::RaschStatus::NotConverged) {
    html.Open("ul", {{"class", "flags"}})
        .Element("li", Tr("the calibration did not converge: its figures are not to be trusted"))
        .Close();
  }
  html.Close().Close();
  html.Element("h3", Tr("Wright map"));
  html.Element(
      "p", {{"class", "muted"}},
      Tr("Sittings and tasks on one scale: a sitting is likely to answer right a task below its "
         "ability."));
  WrightMap(html, rasch);
  html.Element("h3", Tr("Item fit"));
  html.Element(
      "p", {{"class", "muted"}},
      Tr("Shaded: infit mean squares from 0.7 to 1.3, where a task fits the model; red: outside."));
  FitPlot(html, rasch);
}

// Writes a card from top to bottom: heading, picture, figures, flags. `library` may be null, and
// `rasch` may be a blank task when the calibration has none for this one; the card then simply
// lacks the picture or the Rasch rows.
void Card(web::HtmlWriter& html, const results::TaskFigures& task, const results::RaschTask& rasch,
          const LibraryFile* library, const common::Notes& notes) {
  html.Open("div", {{"class", "card task"}})
      .Element("h3", text::TrFormat("Task {1}", {text::Arg(task.task)}));
  // The number of the task is its index among the library's records. A negative number becomes a
  // huge one in the cast and fails the same test as one past the end. In these cases, and for a
  // record that was not located, there is no picture and no note either.
  if (library && static_cast<std::size_t>(task.task) < library->records.size() &&
      library->records[task.task].located) {
    const program::RecordReading reading =
        program::ReadTaskRecord(library->records[task.task].bytes);
    std::string error;
    bool drawn = false;
    if (reading.fault == program::RecordFault::None) {
      std::vector<std::string> labels;
      // Labels follow the order of the regions, each with the number of the region and its count:
      // "2: 17" says that 17 chose region 2.
      for (std::size_t region = 0; region < task.chosen.size(); ++region) {
        labels.push_back(std::to_string(region) + ": " + std::to_string(task.chosen[region]));
      }
      const common::Outcome<void> written = WriteTaskPicture(html, reading.record, labels);
      drawn = written.ok();
      if (!drawn) error = written.diagnostics().front().what;
    } else {
      error = text::Tr("its record cannot be read");
    }
    // A failed picture costs only the picture: the reason goes to the notes and the figures below
    // are still written.
    if (!drawn) {
      notes(
          common::Said(text::TrFormat("task {1}: no picture: {2}", {text::Arg(task.task), error})));
    }
  }
  // Nothing below has a meaning without draws, so the card ends here, with the picture if there
  // was one. This way out must close the card itself, as the Close at the end is not reached.
  if (task.drawn == 0) {
    html.Element("p", {{"class", "muted"}}, Tr("never drawn")).Close();
    return;
  }
  html.Open("table");
  Row(html, Tr("drawn"), std::to_string(task.drawn));
  Row(html, Tr("correct"), Percent(task.Share(task.correct)));
  Row(html, Tr("wrong"), Percent(task.Share(task.wrong)));
  Row(html, Tr("timed out"), Percent(task.Share(task.timed_out)));
  std::string chosen;
  // With the correct region known, every region is listed, zeros too, and the correct one is
  // ticked: "0: 3, 1: 12 ✓, 2: 0". A negative number means that it is not known; RegionsChosen
  // then does the wording, the same as in the tables.
  if (task.correct_region >= 0) {
    for (std::size_t region = 0; region < task.chosen.size(); ++region) {
      chosen += (region == 0 ? "" : ", ") + std::to_string(region) + ": " +
                std::to_string(task.chosen[region]) +
                (static_cast<int>(region) == task.correct_region ? " ✓" : "");
    }
  } else {
    chosen =
        RegionsChosen(task, [](const char* english) { return std::string(text::Tr(english)); });
  }
  Row(html, Tr("regions chosen"), chosen.empty() ? "—" : chosen);
  Row(html, Tr("seconds, median / mean"),
      Seconds(task.median_seconds) + " / " + Seconds(task.mean_seconds));
  Row(html, Tr("point-biserial"), Decimal(task.point_biserial));
  Row(html, Tr("upper-lower"), Decimal(task.upper_lower));
  Row(html, Tr("discriminative efficiency"), Percent(task.efficiency));
  Row(html, Tr("random guess score"), Percent(task.guess_score));
  // Either the calibrated figures or the reason why the task was left out. A task with neither,
  // such as the blank one, gets no Rasch row.
  if (rasch.difficulty) {
    Row(html, Tr("Rasch difficulty, logits"),
        Decimal(rasch.difficulty) + " ± " + Decimal(rasch.standard_error));
    Row(html, Tr("infit / outfit"), Decimal(rasch.infit) + " / " + Decimal(rasch.outfit));
  } else if (rasch.excluded) {
    Row(html, Tr("Rasch difficulty, logits"),
        text::TrFormat("left out: {1}", {Tr(results::RaschExclusionText(*rasch.excluded))}));
  }
  html.Close();
  if (!task.flags.empty()) {
    html.Open("ul", {{"class", "flags"}});
    for (const results::TaskFlag flag : task.flags)
      html.Element("li", Tr(results::TaskFlagText(flag)));
    html.Close();
  }
  html.Close();
}

// Mean, median, then the range from least to most, the order that the row names in TestSection
// promise. Scores come through here as well as times, so Seconds serves for both as a plain format
// of numbers.
std::string Summary(const results::Summary& summary) {
  return Seconds(summary.mean) + " / " + Seconds(summary.median) + " / " +
         std::to_string(summary.least) + "–" + std::to_string(summary.most);
}

// Two cards side by side, the chart of marks and the table of figures, then a table of those who
// sat more than once, which is left out when there are none.
void TestSection(web::HtmlWriter& html, const results::TestFigures& test) {
  html.Element("h2", TestHeading(test));
  html.Open("div", {{"class", "cards"}})
      .Open("div", {{"class", "card"}})
      .Element("h3", Tr("Marks"));
  MarksChart(html, test);
  html.Close();
  html.Open("div", {{"class", "card"}}).Open("table");
  Row(html, Tr("score, mean / median / range"), Summary(test.score));
  Row(html, Tr("seconds, mean / median / range"), Summary(test.seconds));
  // An empty list means that no group of sittings was large enough. The row then gives the size
  // needed and the largest group there was; the plural follows the second number, as that is the
  // one the word "time" belongs to.
  if (test.alpha.empty()) {
    Row(html, Tr("Cronbach's alpha"),
        text::TrCount(
            "not computed: no set of tasks was sat {1} times or more (the most: {2} time)",
            "not computed: no set of tasks was sat {1} times or more (the most: {2} times)",
            static_cast<unsigned long>(test.largest_same_tasks),
            {text::Arg(results::kAlphaCandidates), text::Arg(test.largest_same_tasks)}));
  } else {
    // Each group has an alpha of its own, so the row name may repeat. The number of sittings
    // behind it, and of tasks left out because all answered them alike, stand beside the figure,
    // since it cannot be compared without them.
    for (const results::AlphaGroup& group : test.alpha) {
      Row(html, Tr("Cronbach's alpha"),
          Decimal(group.alpha) + " " +
              text::TrCount("over {1} sitting", "over {1} sittings",
                            static_cast<unsigned long>(group.candidates),
                            {text::Arg(group.candidates)}) +
              (group.constant_tasks.empty()
                   ? std::string()
                   : ", " + text::TrCount(
                                "{1} task left out: all answered it alike",
                                "{1} tasks left out: all answered them alike",
                                static_cast<unsigned long>(group.constant_tasks.size()),
                                {text::Arg(static_cast<int>(group.constant_tasks.size()))})));
    }
    Row(html, Tr("tasks it covers"),
        text::TrFormat("{1} of {2}",
                       {text::Arg(test.tasks_with_alpha), text::Arg(test.tasks_drawn)}));
  }
  // Closes the table, its card and the row of cards, in that order, so that the heading below
  // starts outside them.
  html.Close().Close().Close();
  if (!test.repeats.empty()) {
    html.Element("h3", Tr("Sat more than once"));
    html.Open("table")
        .Open("tr")
        .Element("th", Tr("number"))
        .Element("th", Tr("name"))
        .Element("th", Tr("sittings"));
    html.Close();
    for (const results::RepeatSitter& repeat : test.repeats) {
      // One row per name under which the number was given.
      for (const NamedSittings& named : ByName(repeat)) {
        std::string sittings;
        for (const results::Sitting* sitting : named.sittings) {
          sittings +=
              (sittings.empty() ? "" : "; ") +
              text::TrFormat("{1} mark {2}", {sitting->date, std::string(1, sitting->mark)});
          // A personal number of 0 means that the entry has no single number. The first column
          // then shows a dash, and each sitting carries the number given at it.
          if (repeat.personal_number == 0) {
            sittings += " " + text::TrFormat("(number {1})", {text::Arg(sitting->personal_number)});
          }
        }
        html.Open("tr")
            .Element("td", {{"class", "n"}},
                     repeat.personal_number > 0 ? std::to_string(repeat.personal_number)
                                                : std::string("—"))
            .Element("td", named.name)
            .Element("td", sittings)
            .Close();
      }
    }
    html.Close();
  }
}

}  // namespace

// Puts the page together and returns it as one string. `source` names where the results came from
// and stands both in the title and in the line under the heading.
std::string AnalysisHtml(const results::Analysis& analysis, const LibraryFile* library,
                         const std::string& source, const common::Notes& notes) {
  const std::string sittings =
      text::TrCount("{1} sitting", "{1} sittings", static_cast<unsigned long>(analysis.sittings),
                    {text::Arg(analysis.sittings)});
  return HtmlPage(
      text::TrFormat("Item analysis: {1}", {source}), kStyles, [&](web::HtmlWriter& html) {
        html.Element("h1", Tr("Item analysis"));
        // Without sittings there is no first or last date, so the line then gives only the source
        // and the count.
        html.Element("p", {{"class", "muted"}},
                     analysis.sittings > 0 ? text::TrFormat("{1}: {2}, {3} to {4}",
                                                            {source, sittings, analysis.first_date,
                                                             analysis.last_date})
                                           : source + ": " + sittings);
        for (const results::TestFigures& test : analysis.tests) TestSection(html, test);
        html.Element("h2", Tr("Share correct per task"));
        html.Element(
            "p", {{"class", "muted"}},
            Tr("Red: flagged, with the reasons under the bar; dashed: the random guess score."));
        ShareChart(html, analysis);
        html.Element("h2", Tr("Tasks"));
        html.Element("p", {{"class", "muted"}},
                     Tr("Each region is labelled with its number and how many chose it; the "
                        "correct one is green."));
        html.Open("div", {{"class", "cards tasks"}});
        // Four cards to a printed page.
        for (std::size_t k = 0; k < analysis.tasks.size(); ++k) {
          // A group opens at every fourth task and closes after four or at the last task, so that
          // each Open has its Close: six tasks make a group of four and a group of two. With no
          // tasks, neither happens.
          if (k % 4 == 0) html.Open("div", {{"class", "group"}});
          const results::RaschTask none;
          // Tasks and their calibration are paired by position, so both lists must keep the same
          // order. Where the calibration is shorter, as it may be when it was not computed, a
          // blank task stands in.
          Card(html, analysis.tasks[k],
               k < analysis.rasch.tasks.size() ? analysis.rasch.tasks[k] : none, library, notes);
          if (k % 4 == 3 || k + 1 == analysis.tasks.size()) html.Close();
        }
        html.Close();
        RaschSection(html, analysis.rasch);
      });
}

}  // namespace kv::tools
