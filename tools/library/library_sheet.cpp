// SPDX-License-Identifier: Apache-2.0
#include "tools/library/library_sheet.h"

#include "common/cp866.h"
#include "common/messages.h"
#include "library/task_record.h"
#include "tools/library/html_page.h"
#include "tools/library/task_facts.h"

namespace kv::tools {

// Builds a page with one card per record of the library. Each record goes from its bytes through
// ReadTaskRecord to WriteTaskPicture, and `error` takes the reason of the first step that fails. A
// card with an error shows that reason in place of the picture, and the same reason goes to
// `faults`. Elements are opened and closed by hand, so each path through the loop has to close the
// card it opened.
std::string LibrarySheetHtml(const LibraryFile& library, const std::string& name,
                             const common::Notes& faults) {
  const auto count = static_cast<unsigned long>(library.records.size());
  return HtmlPage(
      name, ".texts { margin: 0.3em 0 0; padding-left: 1.2em; }", [&](web::HtmlWriter& html) {
        html.Element("h1", name);
        html.Element(
            "p", {{"class", "muted"}},
            text::TrCount(
                "{1} task. Regions are numbered from 0; the correct one is green and marked ✓.",
                "{1} tasks. Regions are numbered from 0; the correct one is green and marked ✓.",
                count, {text::Arg(static_cast<long long>(count))}));
        html.Open("div", {{"class", "cards"}});
        for (std::size_t k = 0; k < library.records.size(); ++k) {
          const LibraryRecord& entry = library.records[k];
          html.Open("div", {{"class", "card"}});
          html.Open("h3").Text(text::TrFormat("Task {1}", {text::Arg(static_cast<long long>(k))}));
          const program::RecordReading reading =
              entry.located ? program::ReadTaskRecord(entry.bytes)
                            : program::RecordReading{program::RecordFault::TooShort, -1, {}};
          std::string error = !entry.located ? std::string(text::Tr("its record cannot be found"))
                              : reading.fault != program::RecordFault::None
                                  ? RecordFaultText(reading.fault, reading.fault_index)
                                  : "";
          const program::TaskRecord& record = reading.record;
          if (error.empty()) {
            html.Text(" ").Element(
                "span", {{"class", "muted"}},
                text::TrCount("{1}, {2} region, correct {3}", "{1}, {2} regions, correct {3}",
                              static_cast<unsigned long>(record.ChoiceCount),
                              {ModeName(record.GraphicsMode), text::Arg(record.ChoiceCount),
                               text::Arg(record.CorrectChoice)}));
          }
          // Ends the heading, which stayed open so that the mode and region count could join the
          // task number in it.
          html.Close();
          bool drawn = false;
          if (error.empty()) {
            std::vector<std::string> labels;
            for (std::int16_t region = 0; region < record.ChoiceCount; ++region) {
              // Three regions with the second correct give "0", "1 ✓" and "2".
              labels.push_back(std::to_string(region) +
                               (region == record.CorrectChoice ? " ✓" : ""));
            }
            const common::Outcome<void> written = WriteTaskPicture(html, record, labels);
            drawn = written.ok();
            // Drawing can fail after the record was read well; the heading then already shows the
            // mode and regions, and only the first diagnostic is given.
            if (!drawn) error = written.diagnostics().front().what;
          }
          if (!drawn) {
            faults(common::Said(text::TrFormat("task {1}: cannot be drawn: ",
                                               {text::Arg(static_cast<long long>(k))}) +
                                error));
            // The chained Close ends the card, since `continue` skips the one at the end of the
            // loop.
            html.Element("p", {{"class", "flags"}}, text::TrFormat("cannot be drawn: {1}", {error}))
                .Close();
            continue;
          }
          if (!record.TextLines.empty()) {
            html.Open("ul", {{"class", "texts"}});
            for (const program::TaskTextLine& line : record.TextLines) {
              // The record holds its texts in code page 866, so they are converted for the page.
              html.Element("li", text::Cp866ToUtf8(line.Text));
            }
            html.Close();
          }
          html.Close();
        }
        html.Close();
      });
}

}  // namespace kv::tools
