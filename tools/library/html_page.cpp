// SPDX-License-Identifier: Apache-2.0
#include "tools/library/html_page.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/base64.h"
#include "common/messages.h"
#include "machine/frame_png.h"
#include "tools/library/task_facts.h"
#include "tools/library/task_render.h"

namespace kv::tools {

namespace {

// The styles every page shares: readable on a phone, cards that do not
// break across printed pages.
constexpr const char* kSharedStyles = R"css(
:root { --correct: #1a8f3c; --region: #e0b000; --bar: #2f6fb0; --flag: #b3261e; }
* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 0 auto; padding: 12px;
       max-width: 1100px; color: #111; background: #fff; line-height: 1.35; }
h1 { font-size: 1.5em; margin: 0.2em 0; }
h2 { font-size: 1.2em; margin: 1.2em 0 0.4em; border-bottom: 1px solid #999; }
h3 { font-size: 1.05em; margin: 0 0 0.3em; }
.cards { display: grid; grid-template-columns: repeat(auto-fill, minmax(320px, 1fr)); gap: 12px; }
.card { border: 1px solid #bbb; border-radius: 6px; padding: 8px; break-inside: avoid; }
.picture { width: 100%; aspect-ratio: 4 / 3; display: block; background: #000; }
.picture text { font: bold 22px "DejaVu Sans", sans-serif; paint-order: stroke; stroke: #000;
                stroke-width: 5px; fill: #fff; }
table { border-collapse: collapse; }
td, th { padding: 1px 6px; text-align: left; vertical-align: top; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
.flags { color: var(--flag); margin: 0.3em 0 0; padding-left: 1.2em; }
.muted { color: #555; }
.legend { margin: 0.2em 0; font-size: 0.9em; }
svg.chart { width: 100%; height: auto; display: block; }
@page { size: A4; margin: 12mm; }
@media print {
  body { max-width: none; padding: 0; font-size: 10pt; }
  .cards { grid-template-columns: repeat(2, 1fr); }
  h2 { break-after: avoid; }
}
@media (max-width: 480px) { body { padding: 6px; } .cards { grid-template-columns: 1fr; } }
)css";

// A rectangle of the picture, right and bottom outside it.
struct Box {
  // Half-open ranges: two boxes that merely touch do not meet. With one spanning 10 to 20 and the
  // other 20 to 30 across, the test 20 < 20 fails, so labels may stand edge to edge.
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Meets(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

// The labels' font (22 px bold, a 5 px outline), in picture pixels before
// the picture's stretch to 4:3.
constexpr int kLabelRows = 26;
// Distance from a label's top to its baseline. SVG places text by the baseline, so
// WriteTaskPicture adds this, stretched, to the top of the box it was given.
constexpr int kLabelAscent = 20;

// An estimate, as no font is measured here: 15 pixels a character and 6 more for the margins. A
// label of two Cyrillic letters is four bytes but two characters, so 36 pixels.
int LabelWidth(const std::string& label) {
  int characters = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted; every other byte begins a
  // character.
  for (const char c : label) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return 15 * characters + 6;
}

// The first place for a label of the size that lies on the picture and
// meets nothing taken: inside the region at its corners, then outside it
// above, below, left and right.
std::optional<Box> LabelPlace(const program::ChoiceRect& rect, int width, int height,
                              int picture_width, int picture_height,
                              const std::vector<Box>& taken) {
  // The left and right positions inside the region, 3 pixels from its sides. For X 10, Width 100
  // and a label 36 wide, x0 is 13 and x1 is 71, so the label ends at 107, short of the edge at
  // 110. With Width 40, x1 is 11, less than x0: the label does not fit.
  const int x0 = rect.X + 3, x1 = rect.X + rect.Width - 3 - width;
  const int y0 = rect.Y + 3, y1 = rect.Y + rect.Height - 3 - height;
  // The order is the preference, as the first place that passes wins. The first four entries must
  // stay the inside corners, because the loop tells them from the outside places by index.
  const int corners[][2] = {{x0, y0},
                            {x1, y0},
                            {x0, y1},
                            {x1, y1},
                            {rect.X, rect.Y - 3 - height},
                            {rect.X, rect.Y + rect.Height + 3},
                            {rect.X - 3 - width, rect.Y},
                            {rect.X + rect.Width + 3, rect.Y}};
  for (std::size_t k = 0; k < std::size(corners); ++k) {
    const Box box{corners[k][0], corners[k][1], corners[k][0] + width, corners[k][1] + height};
    // Inside only where the region is large enough to hold it.
    if (k < 4 && (x1 < x0 || y1 < y0)) continue;
    // Chiefly for the outside places: a region at the top of the picture has no room above it. A
    // box may end exactly at the picture's width or height, since its right and bottom lie outside
    // it.
    if (box.left < 0 || box.top < 0 || box.right > picture_width || box.bottom > picture_height)
      continue;
    // Only the boxes in taken count. Outlines of other regions are not among them, so a label may
    // lie across one.
    if (std::none_of(taken.begin(), taken.end(),
                     [&box](const Box& other) { return box.Meets(other); })) {
      return box;
    }
  }
  return std::nullopt;
}

}  // namespace

// Writes the head, hands the open body element to the callback, then closes what is left. The
// callback must close every element it opens, or the last two Close calls would end its elements
// instead of body and html.
std::string HtmlPage(std::string_view title, web::Markup styles,
                     const std::function<void(web::HtmlWriter&)>& body) {
  web::HtmlWriter html;
  html.Doctype().Open("html", {{"lang", "ru"}}).Text("\n").Open("head").Text("\n");
  html.Void("meta", {{"charset", "utf-8"}}).Text("\n");
  html.Void("meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}})
      .Text("\n");
  // The page needs both exceptions: data: for the PNG that WriteTaskPicture embeds, and inline
  // styles for the style element and the style attributes on its images and labels.
  html.Void("meta", {{"http-equiv", "Content-Security-Policy"},
                     {"content", "default-src 'none'; img-src data:; style-src 'unsafe-inline'"}})
      .Text("\n");
  html.Element("title", title).Text("\n");
  // Raw, because HTML does not decode character references inside a style element: an escaped
  // quote would break the CSS. The caller's styles come last, so at equal specificity they
  // override the shared ones.
  html.Open("style").Raw(kSharedStyles).Raw(styles).Close().Text("\n");
  html.Close().Text("\n").Open("body").Text("\n");
  body(html);
  html.Close().Text("\n").Close().Text("\n");
  return html.Take();
}

common::Outcome<void> WriteTaskPicture(web::HtmlWriter& html, const program::TaskRecord& record,
                                       const std::vector<std::string>& region_labels) {
  // Drawing and encoding both come before the first write to html, so a failure leaves the page as
  // it was.
  const common::Outcome<machine::Frame> picture = RenderTaskPicture(record);
  if (!picture) return picture.diagnostics();
  const std::optional<std::vector<std::uint8_t>> png = machine::PngBytes(*picture);
  if (!png) return common::Said(text::Tr("the picture cannot be encoded"));
  const std::string width = std::to_string(picture->width);
  const std::string height = std::to_string(picture->height);
  // Lines and labels keep their size however the picture is stretched.
  const double stretch = picture->height / (picture->width * 0.75);
  // The viewBox counts in the station's pixels, and without a kept aspect ratio it fills the 4:3
  // box that the picture class sets. Regions and text lines can thus be used in their own
  // coordinates.
  html.Open("svg", {{"class", "picture"},
                    {"viewBox", "0 0 " + width + " " + height},
                    {"preserveAspectRatio", "none"},
                    {"role", "img"}});
  html.Empty("image", {{"width", width},
                       {"height", height},
                       {"style", "image-rendering: pixelated"},
                       {"href", "data:image/png;base64," + common::Base64(*png)}});
  // Label boxes are kept off every text line of the task, and off each
  // other: a label never hides the words of an answer.
  const int rows = GlyphRows(record.GraphicsMode);
  // Filled with all text lines before any label is placed; each placed label then joins them.
  std::vector<Box> taken;
  for (const program::TaskTextLine& line : record.TextLines) {
    // X carries the slant flag besides the column, so only its low ten bits are the position.
    const int column = static_cast<std::uint16_t>(line.X) & 0x3FF;
    // The text has one byte a character, each counted as 8 pixels wide. Five characters at column
    // 16 keep 14 to 60 free, a small margin included. Empty lines reserve nothing.
    const int length = static_cast<int>(std::strlen(line.Text));
    if (length > 0)
      taken.push_back({column - 2, line.Y - 1, column + 8 * length + 4, line.Y + rows + 3});
  }
  // The labels stand over every outline.
  struct Label {
    std::string transform;
    bool correct = false;
    // Points into region_labels, which the caller keeps alive for the whole call.
    const std::string* text = nullptr;
  };
  // Collected here and written after the loop, since SVG paints in document order: a label written
  // at once could be crossed by the outline of a later region.
  std::vector<Label> labels;
  std::string legend;
  for (std::int16_t k = 0; k < record.ChoiceCount; ++k) {
    const program::ChoiceRect rect = record.Choice(k);
    const bool correct = k == record.CorrectChoice;
    const std::string x = std::to_string(rect.X), y = std::to_string(rect.Y);
    const std::string rect_width = std::to_string(rect.Width),
                      rect_height = std::to_string(rect.Height);
    if (correct) {
      html.Empty("rect", {{"x", x},
                          {"y", y},
                          {"width", rect_width},
                          {"height", rect_height},
                          {"fill", "none"},
                          {"stroke", "var(--correct)"},
                          {"stroke-width", "5"},
                          {"vector-effect", "non-scaling-stroke"}});
    } else {
      html.Empty("rect", {{"x", x},
                          {"y", y},
                          {"width", rect_width},
                          {"height", rect_height},
                          {"fill", "none"},
                          {"stroke", "var(--region)"},
                          {"stroke-width", "3"},
                          {"vector-effect", "non-scaling-stroke"},
                          {"stroke-dasharray", "8 4"}});
    }
    // A region without an entry in region_labels keeps its outline and gets no label.
    if (static_cast<std::size_t>(k) >= region_labels.size()) continue;
    // The height is scaled by the stretch and rounded up. For a 640 x 350 picture the stretch is
    // 350 / 480, about 0.729, so 26 rows become 18 + 1 = 19.
    const std::optional<Box> place =
        LabelPlace(rect, LabelWidth(region_labels[k]), static_cast<int>(kLabelRows * stretch) + 1,
                   picture->width, picture->height, taken);
    if (!place) {
      legend += (legend.empty() ? "" : ", ") + region_labels[k] + (correct ? " ✓" : "");
      continue;
    }
    // Regions are served in order, so an earlier label can push a later one to another place or
    // into the legend.
    taken.push_back(*place);
    char transform[96] = {};
    // The vertical scale cancels the picture's stretch to 4:3, so letters keep their proportions.
    // The 3 pixels on the left are half of the 6 that LabelWidth adds.
    std::snprintf(transform, sizeof transform, "translate(%d %d) scale(1 %.3f)", place->left + 3,
                  place->top + static_cast<int>(kLabelAscent * stretch), stretch);
    labels.push_back({transform, correct, &region_labels[k]});
  }
  for (const Label& label : labels) {
    if (label.correct) {
      html.Element("text", {{"transform", label.transform}, {"style", "fill: #7dff9a"}},
                   *label.text);
    } else {
      html.Element("text", {{"transform", label.transform}}, *label.text);
    }
  }
  // The svg element ends here, as the legend is an HTML paragraph and has to stand outside it.
  html.Close();
  // Labels with no free place beside their region are listed under it.
  if (!legend.empty()) html.Element("p", {{"class", "legend"}}, legend);
  return {};
}

}  // namespace kv::tools
