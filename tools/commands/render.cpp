// SPDX-License-Identifier: Apache-2.0
// kvaltool render: each task drawn as the station shows it, and the whole
// library on one printable sheet.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/messages.h"
#include "library/task_record.h"
#include "machine/frame_png.h"
#include "tools/commands/command.h"
#include "tools/commands/command_steps.h"
#include "tools/files/atomic_file.h"
#include "tools/library/library_sheet.h"
#include "tools/library/task_facts.h"
#include "tools/library/task_render.h"

namespace kv::tools {

namespace {

// Filled while the command line is parsed and read by RunRender. The callback in DeclareRender
// refuses a command line that leaves both folder and sheet empty.
struct Options {
  std::string library;
  std::string folder;  // "" for no pictures
  // Unset means every task. A negative number gets through here as an int and is refused in
  // RenderPictures.
  std::optional<int> task;
  bool force = false;
  std::string sheet;  // "" for no sheet
};

// Pads the number to at least three digits, so that names sort in task order up to 999: task 7
// with "_regions" gives task007_regions.png. Larger numbers simply grow wider, and even 20 digits
// fit the buffer.
std::string TaskFileName(std::size_t task, const char* suffix) {
  char name[48] = {};
  std::snprintf(name, sizeof name, "task%03zu%s.png", task, suffix);
  return name;
}

// Faults of the library, the task number, the folder or files already there end the run before a
// picture is drawn. After that a fault belongs to one task or one file: it goes to the sink and
// the loop carries on with the next.
void RenderPictures(DiagnosticSink& sink, const std::string& path, const std::string& folder,
                    std::optional<int> only, bool force) {
  const std::optional<LibraryFile> library = OpenLibrary(sink, path);
  if (!library || !RecordsFound(sink, path, *library)) return;
  // Checked while the number is still signed, because the selection below casts it to size_t,
  // where -1 would become a huge index that matches no task. With 20 tasks, 19 is the last one
  // taken and 20 is refused.
  if (only && (*only < 0 || *only >= library->task_count)) {
    return sink.Fail(text::TrFormat("{1} has no task {2} (tasks 0 to {3})",
                                    {path, text::Arg(*only), text::Arg(library->task_count - 1)}));
  }
  std::error_code made;
  // A folder that exists already is no error here. The error_code form turns a failure into a
  // diagnostic instead of an exception.
  std::filesystem::create_directories(folder, made);
  if (made) return sink.Fail(text::TrFormat("{1}: cannot be made: {2}", {folder, made.message()}));
  std::vector<std::size_t> tasks;
  for (std::size_t k = 0; k < library->records.size(); ++k) {
    if (!only || static_cast<std::size_t>(*only) == k) tasks.push_back(k);
  }
  const auto picture_path = [&folder](std::size_t task, const char* suffix) {
    return std::filesystem::path(folder) / TaskFileName(task, suffix);
  };
  // Nothing is written over without leave, and nothing at all then.
  if (!force) {
    // Both names of each chosen task are gathered first, since a check inside the drawing loop
    // would find a clash only after earlier tasks had been written.
    std::vector<std::filesystem::path> pictures;
    for (const std::size_t k : tasks) {
      for (const char* suffix : {"", "_regions"}) pictures.push_back(picture_path(k, suffix));
    }
    if (const common::Outcome<void> none = FilesThereAlready(pictures); !none) {
      return sink.Fail(none.diagnostics());
    }
  }
  for (const std::size_t k : tasks) {
    const LibraryRecord& entry = library->records[k];
    // An entry that was not located has no bytes to parse, so it gets a made-up reading. Its
    // TooShort is not shown: the message below asks entry.located first and says that the record
    // cannot be found.
    const program::RecordReading reading =
        entry.located ? program::ReadTaskRecord(entry.bytes)
                      : program::RecordReading{program::RecordFault::TooShort, -1, {}};
    if (!entry.located || reading.fault != program::RecordFault::None) {
      sink.Fail(text::TrFormat("task {1}: cannot be drawn: ", {text::Arg(k)}) +
                (entry.located ? RecordFaultText(reading.fault, reading.fault_index)
                               : "its record cannot be found"));
      continue;
    }
    const common::Outcome<machine::Frame> picture = RenderTaskPicture(reading.record);
    if (!picture) {
      sink.Fail(text::TrFormat("task {1}: ", {text::Arg(k)}) + picture.diagnostics().front().what);
      continue;
    }
    const std::filesystem::path plain = picture_path(k, "");
    const std::filesystem::path marked = picture_path(k, "_regions");
    const std::pair<std::filesystem::path, machine::Frame> outputs[] = {
        {plain, *picture}, {marked, MarkRegions(*picture, reading.record)}};
    for (const auto& [file, frame] : outputs) {
      const auto png = machine::PngBytes(frame);
      if (!png) {
        sink.Fail(text::TrFormat("{1}: no picture to write", {file.string()}));
        continue;
      }
      // The view borrows the bytes of png, which live until the end of this pass.
      const common::Outcome<void> written = WriteNewFile(
          file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()), force);
      if (!written) sink.Fail(written.diagnostics());
    }
    std::cout << plain.string() << ", " << marked.string() << "\n";
  }
}

// Opens the library for itself, so it works with or without a picture run before it. The --task
// and --force options are not passed here: the page covers the whole library.
void RenderSheet(DiagnosticSink& sink, const std::string& path, const std::string& sheet) {
  const std::optional<LibraryFile> library = OpenLibrary(sink, path);
  if (!library || !RecordsFound(sink, path, *library)) return;
  // The page names the library by its file name without the folder. Faults met while the page is
  // built reach the sink through the callback, and the page is still written afterwards.
  const std::string page =
      LibrarySheetHtml(*library, std::filesystem::path(path).filename().string(),
                       [&sink](const common::Diagnostic& fault) { sink.Fail(fault); });
  if (const common::Outcome<void> written = WriteFileAtomically(sheet, page); !written) {
    return sink.Fail(written.diagnostics());
  }
  // The count is given twice: once to choose between singular and plural, once as the text for
  // {1}.
  std::cout << sheet << ": "
            << text::TrCount("{1} task", "{1} tasks",
                             static_cast<unsigned long>(library->records.size()),
                             {text::Arg(static_cast<long long>(library->records.size()))})
            << "\n";
}

}  // namespace

// The assignment clears values from an earlier declaration. CLI11 keeps references to these fields
// and fills them on parsing, after this function has returned, so they must live in the Given
// storage and not in a local.
void DeclareRender(CLI::App& command) {
  Options& options = Given<Options>() = {};
  command.add_option("library", options.library, text::Tr("the library file"))->required();
  command.add_option("-o,--output", options.folder, text::Tr("the folder for the pictures"));
  command.add_option("--task", options.task, text::Tr("only this task (numbered from 0)"));
  command.add_flag("--force", options.force,
                   text::Tr("write over pictures that are there already"));
  command.add_option(
      "--sheet", options.sheet,
      text::Tr("write the whole library on one printable page (HTML): every task with its "
               "regions numbered, the correct one marked, and its texts"));
  // Runs after the command's options are parsed, so it sees both of them whatever their order. The
  // exception makes CLI11 treat the omission as a usage error.
  command.callback([&options] {
    if (options.folder.empty() && options.sheet.empty()) {
      throw CLI::ValidationError(
          "render", text::Tr("give -o DIR for the pictures, --sheet OUT.html, or both"));
    }
  });
}

// The two outputs are independent: when the pictures fail, the sheet is still tried.
void RunRender(DiagnosticSink& sink) {
  const Options& options = Given<Options>();
  if (!options.folder.empty()) {
    RenderPictures(sink, options.library, options.folder, options.task, options.force);
  }
  if (!options.sheet.empty()) RenderSheet(sink, options.library, options.sheet);
}

}  // namespace kv::tools
