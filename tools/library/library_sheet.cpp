#include "tools/library/library_sheet.h"

#include "common/cp866.h"
#include "common/messages.h"
#include "library/task_record.h"
#include "tools/library/html_page.h"
#include "tools/library/task_facts.h"

namespace kv::tools {

std::string LibrarySheetHtml(const LibraryFile& library, const std::string& name,
                             std::vector<std::string>& faults) {
  const auto count = static_cast<unsigned long>(library.records.size());
  std::string body =
      "<h1>" + HtmlEscaped(name) + "</h1><p class=\"muted\">" +
      HtmlEscaped(text::TrCount(
          "{1} task. Regions are numbered from 0; the correct one is green and marked ✓.",
          "{1} tasks. Regions are numbered from 0; the correct one is green and marked ✓.", count,
          {text::Arg(static_cast<long long>(count))})) +
      "</p><div class=\"cards\">";
  for (std::size_t k = 0; k < library.records.size(); ++k) {
    const LibraryRecord& entry = library.records[k];
    body += "<div class=\"card\"><h3>" +
            HtmlEscaped(text::TrFormat("Task {1}", {text::Arg(static_cast<long long>(k))}));
    const program::RecordReading reading =
        entry.located ? program::ReadTaskRecord(entry.bytes)
                      : program::RecordReading{program::RecordFault::TooShort, -1, {}};
    std::string error = !entry.located ? std::string(text::Tr("its record cannot be found"))
                        : reading.fault != program::RecordFault::None
                            ? RecordFaultText(reading.fault, reading.fault_index)
                            : "";
    std::optional<std::string> picture;
    if (error.empty()) {
      const program::TaskRecord& record = reading.record;
      body +=
          " <span class=\"muted\">" +
          HtmlEscaped(text::TrCount("{1}, {2} region, correct {3}", "{1}, {2} regions, correct {3}",
                                    static_cast<unsigned long>(record.ChoiceCount),
                                    {ModeName(record.GraphicsMode), text::Arg(record.ChoiceCount),
                                     text::Arg(record.CorrectChoice)})) +
          "</span>";
      std::vector<std::string> labels;
      for (std::int16_t region = 0; region < record.ChoiceCount; ++region) {
        labels.push_back(std::to_string(region) + (region == record.CorrectChoice ? " ✓" : ""));
      }
      picture = TaskPictureSvg(record, labels, error);
    }
    body += "</h3>";
    if (!picture) {
      faults.push_back(
          text::TrFormat("task {1}: cannot be drawn: ", {text::Arg(static_cast<long long>(k))}) +
          error);
      body += "<p class=\"flags\">" + HtmlEscaped(text::TrFormat("cannot be drawn: {1}", {error})) +
              "</p></div>";
      continue;
    }
    body += *picture;
    if (!reading.record.TextLines.empty()) {
      body += "<ul class=\"texts\">";
      for (const program::TaskTextLine& line : reading.record.TextLines) {
        body += "<li>" + HtmlEscaped(text::Cp866ToUtf8(line.Text)) + "</li>";
      }
      body += "</ul>";
    }
    body += "</div>";
  }
  body += "</div>";
  return HtmlPage(name, ".texts { margin: 0.3em 0 0; padding-left: 1.2em; }", body);
}

}  // namespace kv::tools
