#include "tools/library/library_info.h"

#include <algorithm>
#include <string_view>

#include "common/cp866.h"
#include "common/messages.h"
#include "library/task_record.h"
#include "present/planar_text.h"
#include "tools/files/block_output.h"
#include "common/escaped_text.h"
#include "tools/library/task_facts.h"

namespace kv::tools {

namespace {

std::uint16_t WordAt(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void DescribeTask(BlockOutput& out, const program::TaskRecord& record) {
  const auto regions = static_cast<unsigned long>(std::max<int>(record.ChoiceCount, 0));
  out << ModeName(record.GraphicsMode) << ", "
      << text::TrCount("{1} answer region (correct: {2})", "{1} answer regions (correct: {2})",
                       regions, {text::Arg(record.ChoiceCount), text::Arg(record.CorrectChoice)})
      << ", "
      << text::TrCount("{1} image", "{1} images", record.Images.size(),
                       {text::Arg(static_cast<long long>(record.Images.size()))})
      << ", "
      << text::TrCount("{1} text line", "{1} text lines", record.TextLines.size(),
                       {text::Arg(static_cast<long long>(record.TextLines.size()))})
      << "\n";
  out << "  " << text::Tr("palette:");
  const std::string_view fallback = text::Tr("default");
  const int count = record.Palette[0] > 16 ? 16 : record.Palette[0];
  if (count == 0) out << " " << fallback;
  for (int k = 0; k < count; ++k) {
    const auto value = static_cast<std::int8_t>(record.Palette[1 + k]);
    if (value < 0) {
      out << " " << fallback;
    } else if (const auto name = ColourName(record.GraphicsMode, value)) {
      out << " " << *name;
    } else {
      out << " " << int{value};
    }
  }
  out << "\n";
  for (std::size_t i = 0; i < record.Images.size(); ++i) {
    const program::TaskImage& image = record.Images[i];
    out << "  "
        << text::TrCount("image {1}: {2} x {3} at ({4}, {5}), {6} byte",
                         "image {1}: {2} x {3} at ({4}, {5}), {6} bytes", image.Length,
                         {text::Arg(static_cast<long long>(i)), text::Arg(WordAt(image.Blob) + 1),
                          text::Arg(WordAt(image.Blob + 2) + 1), text::Arg(image.X),
                          text::Arg(image.Y), text::Arg(image.Length)})
        << "\n";
  }
  for (std::int16_t k = 0; k < record.ChoiceCount; ++k) {
    const program::ChoiceRect rect = record.Choice(k);
    const std::string where[] = {text::Arg(k), text::Arg(rect.Width), text::Arg(rect.Height),
                                 text::Arg(rect.X), text::Arg(rect.Y)};
    out << "  "
        << (k == record.CorrectChoice
                ? text::TrFormat("region {1}: {2} x {3} at ({4}, {5}), correct",
                                 {where[0], where[1], where[2], where[3], where[4]})
                : text::TrFormat("region {1}: {2} x {3} at ({4}, {5})",
                                 {where[0], where[1], where[2], where[3], where[4]}))
        << "\n";
  }
  for (std::size_t j = 0; j < record.TextLines.size(); ++j) {
    const program::TaskTextLine& line = record.TextLines[j];
    const std::string shown = common::EscapeControls(text::Cp866ToUtf8(line.Text));
    const std::string where[] = {text::Arg(static_cast<long long>(j)), text::Arg(line.X & 0x3FF),
                                 text::Arg(line.Y), text::Arg(line.Colour)};
    out << "  "
        << ((line.X & program::SlantFlag) != 0
                ? text::TrFormat("text {1} at ({2}, {3}), colour {4}, slanted: {5}",
                                 {where[0], where[1], where[2], where[3], shown})
                : text::TrFormat("text {1} at ({2}, {3}), colour {4}: {5}",
                                 {where[0], where[1], where[2], where[3], shown}))
        << "\n";
  }
}

}  // namespace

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
    if (fault.task < 0) {
      out << text::TrFormat("damaged: {1}", {fault.what}) << "\n";
      ++unreadable;
    }
  }
  for (std::size_t k = 0; k < library.records.size(); ++k) {
    const LibraryRecord& entry = library.records[k];
    out << text::TrFormat("task {1}: ", {text::Arg(static_cast<long long>(k))});
    if (!entry.located) {
      out << text::Tr("cannot be found (see kvaltool check)") << "\n";
      ++unreadable;
      continue;
    }
    const program::RecordReading reading = program::ReadTaskRecord(entry.bytes);
    if (reading.fault != program::RecordFault::None) {
      out << text::TrFormat("damaged: {1}", {RecordFaultText(reading.fault, reading.fault_index)})
          << "\n";
      ++unreadable;
      continue;
    }
    out << text::TrCount("{1} byte, ", "{1} bytes, ", entry.bytes.size(),
                         {text::Arg(static_cast<long long>(entry.bytes.size()))});
    DescribeTask(out, reading.record);
  }
  return unreadable;
}

}  // namespace kv::tools
