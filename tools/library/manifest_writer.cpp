// SPDX-License-Identifier: Apache-2.0
#include "tools/library/manifest_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/cp866.h"
#include "common/messages.h"
#include "library/task_record.h"
#include "present/planar_text.h"
#include "tools/files/atomic_file.h"
#include "tools/library/manifest_model.h"
#include "tools/library/png_palette.h"
#include "tools/library/task_facts.h"
#include "tools/library/task_record_encoder.h"

namespace kv::tools {

namespace {

// Turns the records of a task library into a manifest and PNG images, all held in memory before
// the first file is written. ExtractLibrary reads each record and hands it to a TaskWriter, which
// fills one manifest task and appends its images to a shared list of files. The manifest joins
// that list last, then the list is checked against the disk and written. A bad task, image or file
// does not stop the run: it is noted and the result drops to Partial. What a rebuild will not give
// back is noted as well, but does not change the result.
constexpr std::uint16_t kColumnBits = 0x03FF;
// Together with kColumnBits this covers every bit of the x word except 0x1000, so a bit set here
// lands in the manifest's flags and never in the column.
constexpr std::uint16_t kUnreadXBits = 0xEC00;

// Reads a little-endian word byte by byte, so p needs no alignment: bytes 34 12 give 0x1234.
// Nothing checks bounds; both bytes must lie inside the record.
std::uint16_t WordAt(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Two lowercase digits for each byte with nothing between: 0A FF becomes "0aff", and no bytes give
// an empty string. The third char of pair holds the terminating zero.
std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  char pair[3] = {};
  for (const std::uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    text += pair;
  }
  return text;
}

// Task 7, image 0 gives "images/task007_image0.png". The three digits are a minimum, so task 1000
// simply gets four. The same string names the file on disk and the manifest's reference to it, so
// both must come from here.
std::string ImageFileName(int task, std::size_t image) {
  char name[48] = {};
  std::snprintf(name, sizeof name, "task%03d_image%zu.png", task, image);
  return std::string(kImageFolder) + "/" + name;
}

// The last line ends in a newline because ExtractLibrary appends its "Made from" sentence directly
// behind it.
const char* kHeader =
    "A task library for the testing station, made back into its manifest by\n"
    "kvaltool extract; \"kvaltool build\" turns it into the library again.\n"
    "Per [[task]]: mode (0 640x200, 1 640x350, 2 640x480), palette (16 colours:\n"
    "names, adapter values 0-63 or \"default\"), images (PNG files at x, y),\n"
    "regions (answer rectangles, counted from 0) and which is correct, texts\n"
    "(x, y, colour index 0-15, slant). reserved, flags, extra and extra_length\n"
    "keep bytes of the library that the station does not read.\n";

// Works on one task and lives for one turn of the loop in ExtractLibrary. It keeps references and
// a span, so the record, its bytes, the file list and the notes must outlive it. The bytes must be
// the very buffer the record was read from, since offsets are found by subtracting pointers.
class TaskWriter {
 public:
  TaskWriter(int task, const program::TaskRecord& record, std::span<const std::uint8_t> bytes,
             std::vector<ExtractedFile>& files, const common::Notes& notes)
      : task_(task), record_(record), bytes_(bytes), files_(files), notes_(notes) {}

  // The task's part of the manifest, its images added to the files; false
  // when an image could not be made.
  bool Write(ManifestTask& task);

 private:
  void Note(const std::string& what) {
    notes_(common::Said(text::TrFormat("task {1}: {2}", {text::Arg(task_), what})));
  }
  void WritePalette(ManifestTask& task);
  bool WriteImages(ManifestTask& task, const Colours& colours);
  void WriteRegions(ManifestTask& task);
  void WriteTexts(ManifestTask& task);
  // Holds only for pointers into bytes_, such as the rectangles and texts of record_; with any
  // other pointer the difference means nothing.
  std::size_t Offset(const void* p) const {
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(p) - bytes_.data());
  }

  int task_;
  const program::TaskRecord& record_;
  std::span<const std::uint8_t> bytes_;
  std::vector<ExtractedFile>& files_;
  const common::Notes& notes_;
};

// Palette[0] is the count and Palette[1] to Palette[16] are the values. All 17 bytes at zero leave
// the manifest's palette empty. Otherwise all 16 values are written even if the count is lower: a
// count of 4 gives 16 entries and palette_count 4, so the values behind the count survive.
void TaskWriter::WritePalette(ManifestTask& task) {
  const std::uint8_t count = record_.Palette[0];
  bool all_zero = true;
  for (int k = 1; k <= 16; ++k) all_zero = all_zero && record_.Palette[k] == 0;
  if (count == 0 && all_zero) return;  // "default"
  for (int k = 0; k < 16; ++k) {
    // Signed, so that byte 0xFF reads as -1 and becomes "default"; other values without a colour
    // name are written as numbers.
    const auto value = static_cast<std::int8_t>(record_.Palette[1 + k]);
    if (value == -1) {
      task.palette.push_back("default");
    } else if (const auto name = ColourName(record_.GraphicsMode, value)) {
      task.palette.emplace_back(*name);
    } else {
      task.palette.push_back(std::to_string(int{value}));
    }
  }
  if (count != 16) task.palette_count = count;
}

// Returns false if a PNG could not be made. The manifest entry is still added in that case, so the
// later images keep their order.
bool TaskWriter::WriteImages(ManifestTask& task, const Colours& colours) {
  bool written = true;
  for (std::size_t i = 0; i < record_.Images.size(); ++i) {
    const program::TaskImage& image = record_.Images[i];
    // The pixels as drawn; a Length shorter than them cannot be written in
    // a manifest, so the rebuilt entry holds them whole.
    const std::uint32_t drawn = program::ImageBlobBytes(image.Blob);
    // Covers the longer of the two sizes: with 104 bytes of pixels, a Length of 110 leaves 6 bytes
    // behind them and a Length of 100 leaves none.
    const std::span<const std::uint8_t> blob(image.Blob,
                                             std::max<std::uint32_t>(image.Length, drawn));
    if (image.Length < drawn) {
      Note(text::TrFormat(
          "image {1}: its Length of {2} bytes is shorter than its {3} bytes of "
          "pixels; the rebuilt library holds them whole behind a longer Length",
          {text::Arg(static_cast<long long>(i)), text::Arg(image.Length), text::Arg(drawn)}));
    }
    const std::optional<Raster> raster = DecodeImageBlob(blob);
    const std::string file = ImageFileName(task_, i);
    if (raster) {
      if (auto png = RasterPngBytes(*raster, colours)) {
        files_.push_back({file, std::move(*png)});
      } else {
        Note(text::TrFormat("image {1}: its PNG cannot be made",
                            {text::Arg(static_cast<long long>(i))}));
        written = false;
      }
      // Encoding the raster again shows what a rebuild would produce. A difference within that
      // length means the raster did not carry some bits, and what lies beyond it is the extra
      // data.
      const std::vector<std::uint8_t> again = *EncodeImageBlob(*raster);
      if (!std::equal(again.begin(), again.end(), blob.begin())) {
        Note(text::TrFormat(
            "image {1}: bits beyond the right edge of its rows are not 0 and are not kept",
            {text::Arg(static_cast<long long>(i))}));
      }
      ManifestImage entry;
      entry.file = file;
      entry.x = image.X;
      entry.y = image.Y;
      entry.reserved = WordAt(image.Blob - 4);
      const auto extra = blob.subspan(again.size());
      bool extra_zero = true;
      for (const std::uint8_t b : extra) extra_zero = extra_zero && b == 0;
      // Zeros are kept as a bare length and anything else as hex: three zero bytes give
      // extra_length 3, while 00 01 gives extra "0001". With no extra bytes extra_zero stays true
      // and neither field is set.
      if (!extra.empty() && extra_zero) entry.extra_length = std::int64_t(extra.size());
      if (!extra_zero) entry.extra = HexBytes(extra);
      task.images.push_back(std::move(entry));
    }
  }
  return written;
}

// Keeps the order of the record, because the correct answer refers to regions by position. The
// word at offset 8 of each rectangle is copied along as its last value.
void TaskWriter::WriteRegions(ManifestTask& task) {
  for (std::int16_t k = 0; k < record_.ChoiceCount; ++k) {
    const program::ChoiceRect rect = record_.Choice(k);
    task.regions.push_back({rect.X, rect.Y, rect.Width, rect.Height,
                            WordAt(record_.ChoiceRects + k * program::kChoiceRectBytes + 8)});
  }
}

// Takes the x word apart: 0x0464 gives column 100 (0x064) and flags 0x0400. The reserved byte is
// the one directly before the text's first character.
void TaskWriter::WriteTexts(ManifestTask& task) {
  for (const program::TaskTextLine& line : record_.TextLines) {
    const auto x_word = static_cast<std::uint16_t>(line.X);
    ManifestText entry;
    entry.x = x_word & kColumnBits;
    entry.y = line.Y;
    entry.colour = line.Colour;
    entry.slant = (x_word & program::SlantFlag) != 0;
    entry.flags = x_word & kUnreadXBits;
    entry.reserved = static_cast<std::uint8_t>(line.Text[-1]);
    entry.text = text::Cp866ToUtf8(line.Text);
    task.texts.push_back(std::move(entry));
  }
}

// Fills the task part by part, then compares what was walked with the record's bytes and notes
// what is lost. Only a failed PNG makes the result false.
bool TaskWriter::Write(ManifestTask& task) {
  task.mode = record_.GraphicsMode;
  WritePalette(task);
  std::array<std::int8_t, 16> palette{};
  for (int k = 0; k < 16; ++k) palette[k] = static_cast<std::int8_t>(record_.Palette[1 + k]);
  // The PNGs get the colours of the record's own palette, so they look as the task does in its
  // graphics mode.
  const Colours colours = TaskColours(record_.GraphicsMode, record_.Palette[0], palette);
  const bool written = WriteImages(task, colours);
  WriteRegions(task);
  task.correct = record_.CorrectChoice;
  WriteTexts(task);

  // What the walk does not reach, and counts below 0, which read as none.
  if (static_cast<std::int16_t>(WordAt(bytes_.data() + 23)) < 0) {
    Note(text::Tr("its image count below 0 is written back as 0"));
  }
  // The text line count is the word directly behind the last rectangle.
  const std::size_t text_count_at =
      Offset(record_.ChoiceRects) + record_.ChoiceCount * std::size_t{program::kChoiceRectBytes};
  if (static_cast<std::int16_t>(WordAt(bytes_.data() + text_count_at)) < 0) {
    Note(text::Tr("its text line count below 0 is written back as 0"));
  }
  // Finds the end of what was read. With the count at 100 and no lines this is 102; with a last
  // text of 5 characters at 110 it is 116, its closing zero included.
  std::size_t walked = text_count_at + 2;
  if (!record_.TextLines.empty()) {
    const char* last = record_.TextLines.back().Text;
    walked = Offset(last) + std::strlen(last) + 1;
  }
  if (walked < bytes_.size()) {
    Note(text::TrFormat(
        "{1} bytes behind its last text line are not read by the station and not kept",
        {text::Arg(static_cast<long long>(bytes_.size() - walked))}));
  }
  return written;
}

}  // namespace

// Tasks left out still use up their number: if task 1 of 0, 1 and 2 cannot be read, the images of
// task 2 are named task002 although it is the second task in the manifest.
common::Outcome<Extracted> ExtractLibrary(const LibraryFile& library,
                                          const std::string& library_name,
                                          const std::filesystem::path& folder, bool overwrite,
                                          const common::Notes& notes) {
  std::error_code error;
  const std::filesystem::path images = folder / kImageFolder;
  std::filesystem::create_directories(images, error);
  // Asked only after the folder was made or found without error. Through a link the images would
  // land outside the given folder.
  if (!error && std::filesystem::is_symlink(images)) {
    return common::Said(text::TrFormat(
        "{1}: is a symbolic link; the images go into a folder of its own", {images.string()}));
  }
  if (error) {
    return common::Said(
        text::TrFormat("{1}: cannot be made: {2}", {images.string(), error.message()}));
  }
  bool complete = true;
  std::vector<ExtractedFile> files;
  // Without format = 2, so pictures are read back by the exact check: a
  // palette that names one colour twice keeps each pixel's own index.
  ManifestModel model;
  model.format = 1;
  model.comment = std::string(kHeader) + "Made from " + library_name + ", " +
                  std::to_string(library.task_count) + " tasks.\n";
  model.header_reserved = library.reserved_byte;
  if (!library.Canonical() &&
      library.records.size() == static_cast<std::size_t>(library.task_count)) {
    notes(common::Said(
        text::Tr("the records do not stand one behind the other from offset 4; the rebuilt "
                 "library holds the same tasks, laid out so")));
  }
  for (std::size_t k = 0; k < library.records.size(); ++k) {
    const int task = static_cast<int>(k);
    const LibraryRecord& entry = library.records[k];
    if (!entry.located) {
      notes(common::Said(
          text::TrFormat("task {1}: left out: its record cannot be found", {text::Arg(task)})));
      complete = false;
      continue;
    }
    // The writer refers to reading.record, so reading must stay alive until Write returns.
    const program::RecordReading reading = program::ReadTaskRecord(entry.bytes);
    if (reading.fault != program::RecordFault::None) {
      notes(common::Said(
          text::TrFormat("task {1}: left out: {2}",
                         {text::Arg(task), RecordFaultText(reading.fault, reading.fault_index)})));
      complete = false;
      continue;
    }
    TaskWriter writer(task, reading.record, entry.bytes, files, notes);
    // Write stands before the && on purpose: the other way round, the first incomplete task would
    // keep all later ones from being written.
    complete = writer.Write(model.tasks.emplace_back()) && complete;
  }
  const std::string manifest = ManifestToml(model);
  files.push_back({kManifestName, std::vector<std::uint8_t>(manifest.begin(), manifest.end())});

  // Nothing is written over without leave, and nothing at all then.
  if (!overwrite) {
    // The list includes the manifest as well as the images, so a single file already there stops
    // the run before the first write.
    std::vector<std::filesystem::path> paths;
    for (const ExtractedFile& file : files) paths.push_back(folder / file.name);
    if (common::Outcome<void> none = FilesThereAlready(paths); !none) return none.diagnostics();
  }
  for (const ExtractedFile& file : files) {
    const common::Outcome<void> written = WriteNewFile(
        folder / file.name,
        std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()),
        overwrite);
    // A failed write is noted and the loop goes on, so the other files still arrive.
    if (!written) {
      for (const common::Diagnostic& diagnostic : written.diagnostics()) notes(diagnostic);
      complete = false;
    }
  }
  return complete ? Extracted::Complete : Extracted::Partial;
}

}  // namespace kv::tools
