// SPDX-License-Identifier: Apache-2.0
#include "tools/library/library_info.h"

#include <algorithm>
#include <string_view>

#include "common/cp866.h"
#include "common/escaped_text.h"
#include "common/messages.h"
#include "library/task_record.h"
#include "present/planar_text.h"
#include "tools/files/block_output.h"
#include "tools/library/task_facts.h"

namespace kv::tools {

namespace {

// Little-endian, whatever the host's order: the bytes 3F 01 give 319. The caller must have two
// bytes at p.
std::uint16_t WordAt(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The messages of a task's lines, each looked up once for the listing.
struct TaskTexts {
  // Looked up when the object is made, so DescribeLibrary makes one and passes it to each
  // DescribeTask call instead of repeating the lookups for every line.
  const char* palette = text::Tr("palette:");
  std::string_view fallback = text::Tr("default");
  const char* correct_region = text::Tr("region {1}: {2} x {3} at ({4}, {5}), correct");
  const char* region = text::Tr("region {1}: {2} x {3} at ({4}, {5})");
  const char* slanted_line = text::Tr("text {1} at ({2}, {3}), colour {4}, slanted: {5}");
  const char* line = text::Tr("text {1} at ({2}, {3}), colour {4}: {5}");
};

// Continues the line on which DescribeLibrary has put the task's number and size, then writes one
// indented line for each image, region and text line.
void DescribeTask(BlockOutput& out, const TaskTexts& texts, const program::TaskRecord& record) {
  // Only chooses the plural form. A negative count would turn into a huge unsigned number, so it
  // is clamped here, while the text shows the count as stored.
  const auto regions = static_cast<unsigned long>(std::max<int>(record.ChoiceCount, 0));
  out << ModeName(record.GraphicsMode) << ", ";
  out.Fill(text::TrPlural("{1} answer region (correct: {2})", "{1} answer regions (correct: {2})",
                          regions),
           {Decimal(record.ChoiceCount), Decimal(record.CorrectChoice)})
      << ", ";
  out.Fill(text::TrPlural("{1} image", "{1} images", record.Images.size()),
           {Decimal(static_cast<long long>(record.Images.size()))})
      << ", ";
  out.Fill(text::TrPlural("{1} text line", "{1} text lines", record.TextLines.size()),
           {Decimal(static_cast<long long>(record.TextLines.size()))})
      << "\n";
  out << "  " << texts.palette;
  // The first palette entry is the number of entries that follow; no more than 16 are listed,
  // whatever it says.
  const int count = record.Palette[0] > 16 ? 16 : record.Palette[0];
  if (count == 0) out << " " << texts.fallback;
  for (int k = 0; k < count; ++k) {
    // Read as signed, so a byte 0xFF is -1 and is listed as the default. Other values appear by
    // name where the mode has one, else as a number.
    const auto value = static_cast<std::int8_t>(record.Palette[1 + k]);
    if (value < 0) {
      out << " " << texts.fallback;
    } else if (const auto name = ColourName(record.GraphicsMode, value)) {
      out << " " << *name;
    } else {
      out << " " << int{value};
    }
  }
  out << "\n";
  for (std::size_t i = 0; i < record.Images.size(); ++i) {
    // The image data starts with two words holding width less one and height less one, hence the +
    // 1 on both: a first word of 319 is listed as 320.
    const program::TaskImage& image = record.Images[i];
    out << "  ";
    out.Fill(text::TrPlural("image {1}: {2} x {3} at ({4}, {5}), {6} byte",
                            "image {1}: {2} x {3} at ({4}, {5}), {6} bytes", image.Length),
             {Decimal(static_cast<long long>(i)), Decimal(WordAt(image.Blob) + 1),
              Decimal(WordAt(image.Blob + 2) + 1), Decimal(image.X), Decimal(image.Y),
              Decimal(image.Length)})
        << "\n";
  }
  // Numbered from 0, as CorrectChoice is, so the two can be compared directly. If CorrectChoice is
  // outside the range, no region is marked correct.
  for (std::int16_t k = 0; k < record.ChoiceCount; ++k) {
    const program::ChoiceRect rect = record.Choice(k);
    out << "  ";
    out.Fill(
        k == record.CorrectChoice ? texts.correct_region : texts.region,
        {Decimal(k), Decimal(rect.Width), Decimal(rect.Height), Decimal(rect.X), Decimal(rect.Y)})
        << "\n";
  }
  for (std::size_t j = 0; j < record.TextLines.size(); ++j) {
    const program::TaskTextLine& line = record.TextLines[j];
    // Control characters are escaped so that a task's text cannot break up the listing.
    const std::string shown = common::EscapeControls(text::Cp866ToUtf8(line.Text));
    out << "  ";
    // One field holds both the slant flag and the column; the mask leaves the column alone to be
    // printed.
    out.Fill((line.X & program::SlantFlag) != 0 ? texts.slanted_line : texts.line,
             {Decimal(static_cast<long long>(j)), Decimal(line.X & 0x3FF), Decimal(line.Y),
              Decimal(line.Colour), shown})
        << "\n";
  }
}

}  // namespace

// Returns the number of file faults plus the number of tasks that could not be listed: one file
// fault and two damaged records give 3. A bad task does not stop the listing of those after it.
int DescribeLibrary(const LibraryFile& library, const std::string& name, std::ostream& stream) {
  BlockOutput out(stream);
  int unreadable = 0;
  const auto tasks = static_cast<unsigned long>(std::max<int>(library.task_count, 0));
  out << name << ": "
      << text::TrCount("{1} task, {2} bytes", "{1} tasks, {2} bytes", tasks,
                       {text::Arg(static_cast<long long>(tasks)),
                        text::Arg(static_cast<long long>(library.bytes.size()))})
      << "\n";
  for (const LibraryFault& fault : library.faults) {
    // Faults tied to a task are skipped here; a task that was not located is reported and counted
    // in the loop below, so counting it here too would double it.
    if (fault.task < 0) {
      out << text::TrFormat("damaged: {1}", {fault.what}) << "\n";
      ++unreadable;
    }
  }
  const TaskTexts texts;
  const char* task = text::Tr("task {1}: ");
  for (std::size_t k = 0; k < library.records.size(); ++k) {
    const LibraryRecord& entry = library.records[k];
    // Written before the checks, so every outcome, good or bad, ends up on a line that names its
    // task.
    out.Fill(task, {Decimal(static_cast<long long>(k))});
    if (!entry.located) {
      out << text::Tr("cannot be found (see kvaltool check)") << "\n";
      ++unreadable;
      continue;
    }
    // The record is parsed afresh from its bytes, and its contents are described only if the
    // reader found no fault.
    const program::RecordReading reading = program::ReadTaskRecord(entry.bytes);
    if (reading.fault != program::RecordFault::None) {
      out << text::TrFormat("damaged: {1}", {RecordFaultText(reading.fault, reading.fault_index)})
          << "\n";
      ++unreadable;
      continue;
    }
    out.Fill(text::TrPlural("{1} byte, ", "{1} bytes, ", entry.bytes.size()),
             {Decimal(static_cast<long long>(entry.bytes.size()))});
    DescribeTask(out, texts, reading.record);
  }
  return unreadable;
}

}  // namespace kv::tools
