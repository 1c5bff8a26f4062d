// SPDX-License-Identifier: Apache-2.0
#include "tools/export/analysis_csv.h"

#include <map>
#include <memory>

#include "common/messages.h"
#include "tools/export/csv_field.h"
#include "tools/files/atomic_file.h"

namespace kv::tools {

namespace {

// Writes each sheet as one CSV file into a folder that is made first if need be. A sheet pushes
// its rows into a callback, which formats every cell by its kind and gathers the text in a block;
// the block goes to the file each time it reaches 64 KiB, so memory does not grow with the number
// of rows. The first sheet that fails ends the work and its reason is returned, while files
// finished before it stay in the folder.
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

common::Outcome<void> WriteSheet(const std::filesystem::path& path, const Sheet& sheet,
                                 CsvStyle style) {
  OutputFile out;
  common::Outcome<void> written = out.Open(path);
  if (!written) return written;
  const char separator = CsvSeparator(style);
  std::string block = "\xEF\xBB\xBF";
  for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
    if (c > 0) block += separator;
    block += CsvField(sheet.columns[c]);
  }
  block += "\r\n";
  sheet.rows([&](const SheetRow& row) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) block += separator;
      const SheetCell& cell = row[c];
      switch (cell.kind) {
        case CellKind::Empty:
          break;
        case CellKind::Text:
        case CellKind::Date:
          block += CsvField(cell.text);
          break;
        case CellKind::Integer:
          block += CsvNumber(cell.value, 0, style);
          break;
        case CellKind::Number:
          block += CsvNumber(cell.value, 4, style);
          break;
        case CellKind::Percent:
          block += CsvNumber(cell.value * 100, 1, style);
          break;
      }
    }
    block += "\r\n";
    if (block.size() >= kBlockBytes && written) {
      written = out.Write(block);
      block.clear();
    }
  });
  // Writes what the last full block left over, which for a short sheet is the whole file. Finish
  // is reached only when every write went well.
  if (written) written = out.Write(block);
  if (written) written = out.Finish();
  return written;
}

}  // namespace

SheetWords CsvWords(CsvStyle style) {
  // Each word is looked up once: the Russian one may take a change of
  // the message locale.
  auto known = std::make_shared<std::map<std::string, std::string>>();
  // The map is shared by pointer, so that copies of this function keep using one cache.
  return [style, known](const char* english) {
    const auto found = known->find(english);
    if (found != known->end()) return found->second;
    return known->emplace(english, CsvWord(english, style)).first->second;
  };
}

common::Outcome<void> WriteCsvFolder(const std::filesystem::path& folder,
                                     const std::vector<Sheet>& sheets, CsvStyle style) {
  // A folder that already exists sets no error here.
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) {
    return common::Said(
        text::TrFormat("{1}: cannot be made: {2}", {folder.string(), made.message()}));
  }
  for (const Sheet& sheet : sheets) {
    if (common::Outcome<void> written = WriteSheet(folder / sheet.file, sheet, style); !written) {
      return written;
    }
  }
  return {};
}

}  // namespace kv::tools
