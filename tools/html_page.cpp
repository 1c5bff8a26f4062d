/*
 * Builds self-contained HTML: a page frame with shared styles, and task pictures as SVG with the
 * image embedded. TaskPictureSvg renders a record to a frame, encodes it as PNG, puts it through
 * Base64 into a data URI, and draws the answer regions over it. The result is a fragment for the
 * body given to HtmlPage. The two depend on each other through the "picture" class, whose 4:3
 * shape the label scaling assumes, and the page's policy, which admits data: images.
 */
#include "tools/html_page.h"

#include "common/messages.h"
#include "machine/frame_png.h"
#include "tools/task_facts.h"
#include "tools/task_render.h"

namespace kv::tools {

namespace {

// Takes three bytes as one 24-bit group and writes it as four digits of six bits. The single byte
// "M" (0x4D) gives the group 0x4D0000, digits 19 and 16, and so "TQ==". Empty input gives an empty
// string.
std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = bytes.size() - at;
    // The cast to an unsigned byte comes before the shift; a negative char would otherwise set the
    // high bits of the group.
    std::uint32_t group = static_cast<std::uint8_t>(bytes[at]) << 16;
    if (left > 1) group |= static_cast<std::uint8_t>(bytes[at + 1]) << 8;
    if (left > 2) group |= static_cast<std::uint8_t>(bytes[at + 2]);
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    // Missing bytes are marked by "=": one when two bytes are left, two when one is left.
    text += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    text += left > 2 ? kDigits[group & 63] : '=';
  }
  return text;
}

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
svg.chart { width: 100%; height: auto; display: block; }
@page { size: A4; margin: 12mm; }
@media print {
  body { max-width: none; padding: 0; font-size: 10pt; }
  .cards { grid-template-columns: repeat(2, 1fr); }
  h2 { break-after: avoid; }
}
@media (max-width: 480px) { body { padding: 6px; } .cards { grid-template-columns: 1fr; } }
)css";

}  // namespace

// Escapes both kinds of quotes as well, so the result fits element text and quoted attributes. It
// is to be applied once: a second pass would turn "&lt;" into "&amp;lt;".
std::string HtmlEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Only the title is escaped here. styles and body go in as they stand, so callers must escape any
// text they put into them. The policy in the head blocks scripts and everything loaded from
// elsewhere; inline styles and data: images are what a page may use.
std::string HtmlPage(const std::string& title, const std::string& styles, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "img-src data:; style-src 'unsafe-inline'\">\n<title>" +
         HtmlEscaped(title) + "</title>\n<style>" + kSharedStyles + styles +
         "</style>\n</head>\n<body>\n" + body + "</body>\n</html>\n";
}

std::optional<std::string> TaskPictureSvg(const program::TaskRecord& record,
                                          const std::vector<std::string>& region_labels,
                                          std::string& error) {
  // On failure the reason is left in error as RenderTaskPicture gave it.
  const std::optional<machine::Frame> picture = RenderTaskPicture(record, error);
  if (!picture) return std::nullopt;
  const std::optional<std::vector<std::uint8_t>> png = machine::PngBytes(*picture);
  if (!png) {
    error = text::Tr("the picture cannot be encoded");
    return std::nullopt;
  }
  const std::string width = std::to_string(picture->width);
  const std::string height = std::to_string(picture->height);
  // Lines and labels keep their size however the picture is stretched.
  const double stretch = picture->height / (picture->width * 0.75);
  std::string svg = "<svg class=\"picture\" viewBox=\"0 0 " + width + " " + height +
                    "\" preserveAspectRatio=\"none\" role=\"img\">"
                    "<image width=\"" + width + "\" height=\"" + height +
                    "\" style=\"image-rendering: pixelated\" href=\"data:image/png;base64," +
                    Base64(std::string_view(reinterpret_cast<const char*>(png->data()), png->size())) + "\"/>";
  // Coordinates are used unchanged, because the viewBox has the frame's own pixel size. Regions
  // come after the image so that they are painted on top of it.
  for (std::int16_t k = 0; k < record.ChoiceCount; ++k) {
    const program::ChoiceRect rect = record.Choice(k);
    // CorrectChoice counts from 0, as k does. The correct region differs in line width and dashes
    // as well as in colour, so it can be told apart in a black and white print.
    const bool correct = k == record.CorrectChoice;
    svg += "<rect x=\"" + std::to_string(rect.X) + "\" y=\"" + std::to_string(rect.Y) +
           "\" width=\"" + std::to_string(rect.Width) + "\" height=\"" +
           std::to_string(rect.Height) + "\" fill=\"none\" stroke=\"" +
           (correct ? "var(--correct)" : "var(--region)") + "\" stroke-width=\"" +
           (correct ? "5" : "3") + "\" vector-effect=\"non-scaling-stroke\"" +
           (correct ? "" : " stroke-dasharray=\"8 4\"") + "/>";
    // There may be fewer labels than regions; those left over get an outline without text.
    if (static_cast<std::size_t>(k) < region_labels.size()) {
      char transform[96] = {};
      // SVG places text by its baseline, so the label is moved down by about one line to stand
      // inside the region. With the factor 0.729 the 24 units become 17.
      std::snprintf(transform, sizeof transform, "translate(%d %d) scale(1 %.3f)", rect.X + 6,
                    rect.Y + static_cast<int>(24 * stretch), stretch);
      svg += "<text transform=\"" + std::string(transform) + "\"" +
             (correct ? " style=\"fill: #7dff9a\"" : "") + ">" + HtmlEscaped(region_labels[k]) +
             "</text>";
    }
  }
  return svg + "</svg>";
}

}  // namespace kv::tools
