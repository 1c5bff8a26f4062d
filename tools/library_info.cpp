/*
 * Prints a summary of a task library and counts what could not be read. DescribeLibrary writes the
 * heading and the faults of the file itself, then decodes the records one by one and passes each
 * readable one to DescribeTask. All text goes through one BlockOutput laid over the caller's
 * stream. A damaged record costs one line and does not stop the tasks behind it.
 */
#include "tools/library_info.h"

#include <algorithm>
#include <string_view>

#include "common/cp866.h"
#include "library/task_record.h"
#include "present/planar_text.h"
#include "tools/block_output.h"
#include "tools/task_facts.h"

namespace kv::tools {

namespace {

// Reads a little-endian word byte by byte, so p needs no alignment but must have two readable
// bytes. The bytes 3F 01 give 0x013F, which is 319.
std::uint16_t WordAt(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// "1 image", "3 images".
void Count(BlockOutput& out, std::size_t count, std::string_view one, std::string_view many) {
  out << count << " " << (count == 1 ? one : many);
}

// Expects a record that was read without a fault; DescribeLibrary checks this before the call. The
// text continues the line already begun with the task number and size.
void DescribeTask(BlockOutput& out, const program::TaskRecord& record) {
  out << ModeName(record.GraphicsMode) << ", ";
  Count(out, static_cast<std::size_t>(record.ChoiceCount), "answer region", "answer regions");
  out << " (correct: " << record.CorrectChoice << "), ";
  Count(out, record.Images.size(), "image", "images");
  out << ", ";
  Count(out, record.TextLines.size(), "text line", "text lines");
  out << "\n";
  out << "  palette:";
  // The first palette byte is the number of entries and the entries follow it. The cap of 16 keeps
  // the loop below within Palette[1] to Palette[16], whatever count is stored.
  const int count = record.Palette[0] > 16 ? 16 : record.Palette[0];
  if (count == 0) out << " default";
  for (int k = 0; k < count; ++k) {
    // The signed view turns a stored 0xFF into -1, and negative entries are shown as default.
    const auto value = static_cast<std::int8_t>(record.Palette[1 + k]);
    if (value < 0) {
      out << " default";
    } else if (const auto name = ColourName(record.GraphicsMode, value)) {
      out << " " << *name;
    } else {
      // A value without a name in this mode is shown as a number; int{} keeps it from being passed
      // on as a character type.
      out << " " << int{value};
    }
  }
  out << "\n";
  for (std::size_t i = 0; i < record.Images.size(); ++i) {
    const program::TaskImage& image = record.Images[i];
    // The blob begins with two words, the width and the height, each stored one less than its
    // size: 319 and 199 are shown as 320 x 200.
    out << "  image " << i << ": " << WordAt(image.Blob) + 1 << " x " << WordAt(image.Blob + 2) + 1
        << " at (" << image.X << ", " << image.Y << "), " << image.Length << " bytes\n";
  }
  for (std::int16_t k = 0; k < record.ChoiceCount; ++k) {
    const program::ChoiceRect rect = record.Choice(k);
    // CorrectChoice is compared with the zero-based k, so the number in the task's first line and
    // the region numbers here count alike from 0.
    out << "  region " << k << ": " << rect.Width << " x " << rect.Height << " at (" << rect.X
        << ", " << rect.Y << ")" << (k == record.CorrectChoice ? ", correct" : "") << "\n";
  }
  for (std::size_t j = 0; j < record.TextLines.size(); ++j) {
    const program::TaskTextLine& line = record.TextLines[j];
    // X holds more than a position: the low ten bits (0 to 1023) are the column, and the slant
    // flag is tested on the unmasked word.
    out << "  text " << j << " at (" << (line.X & 0x3FF) << ", " << line.Y << "), colour "
        << int{line.Colour} << ((line.X & program::SlantFlag) ? ", slanted" : "") << ": "
        << text::Cp866ToUtf8(line.Text) << "\n";
  }
}

}  // namespace

int DescribeLibrary(const LibraryFile& library, const std::string& name, std::ostream& stream) {
  BlockOutput out(stream);
  int unreadable = 0;
  out << name << ": ";
  // A negative count is raised to 0 first, since converting it to size_t would print a huge
  // number.
  Count(out, static_cast<std::size_t>(std::max<int>(library.task_count, 0)), "task", "tasks");
  out << ", " << library.bytes.size() << " bytes\n";
  for (const LibraryFault& fault : library.faults) {
    // Faults with a task number of 0 or more are passed over here; the loop below reports on each
    // task itself.
    if (fault.task < 0) {
      out << "damaged: " << fault.what << "\n";
      ++unreadable;
    }
  }
  for (std::size_t k = 0; k < library.records.size(); ++k) {
    const LibraryRecord& entry = library.records[k];
    out << "task " << k << ": ";
    if (!entry.located) {
      out << "cannot be found (see kvaltool check)\n";
      ++unreadable;
      continue;
    }
    const program::RecordReading reading = program::ReadTaskRecord(entry.bytes);
    if (reading.fault != program::RecordFault::None) {
      out << "damaged: " << RecordFaultText(reading.fault, reading.fault_index) << "\n";
      ++unreadable;
      continue;
    }
    out << entry.bytes.size() << " bytes, ";
    DescribeTask(out, reading.record);
  }
  // The sum of file faults, tasks not located and records that failed to decode; 0 means
  // everything was described.
  return unreadable;
}

}  // namespace kv::tools
