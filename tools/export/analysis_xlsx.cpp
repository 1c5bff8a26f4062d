// SPDX-License-Identifier: Apache-2.0
#include "tools/export/analysis_xlsx.h"

#include <xlsxwriter.h>

#include <cstdlib>

#include "common/civil_date.h"
#include "common/messages.h"
#include "common/whole_file.h"
#include "tools/files/atomic_file.h"

namespace kv::tools {

namespace {

// Writes the tables into an xlsx workbook and then puts it at the requested path. WriteWorkbook
// makes a temporary folder, Encode builds the workbook there, CopyInPlace copies the finished file
// to the output, and the folder is removed whether or not that worked. In Encode, the first
// libxlsxwriter error is kept and later cells are skipped. The formats below belong to the
// workbook that made them and must not be used once it is closed.
struct Formats {
  lxw_format* header = nullptr;
  lxw_format* date = nullptr;
  lxw_format* percent = nullptr;
  lxw_format* number = nullptr;
};

// A sheet of the workbook with its header row written; nullptr and why in
// `error` when libxlsxwriter refuses it.
lxw_worksheet* AddSheet(lxw_workbook* workbook, const Sheet& sheet, const std::string& name,
                        const Formats& formats, lxw_error& error) {
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook, name.c_str());
  if (worksheet == nullptr) {
    error = LXW_ERROR_MEMORY_MALLOC_FAILED;
    return nullptr;
  }
  for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
    const auto column = static_cast<lxw_col_t>(c);
    // Only the column of names is wide. A name_column of -1 equals no index, so such a sheet has
    // equal columns throughout.
    error = worksheet_set_column(worksheet, column, column,
                                 static_cast<int>(c) == sheet.name_column ? 30 : 14, nullptr);
    if (error == LXW_NO_ERROR) {
      // The header goes into row 0 before any data, because in constant memory mode libxlsxwriter
      // cannot go back to an earlier row.
      error =
          worksheet_write_string(worksheet, 0, column, sheet.columns[c].c_str(), formats.header);
    }
    if (error != LXW_NO_ERROR) return nullptr;
  }
  worksheet_freeze_panes(worksheet, 1, 0);
  return worksheet;
}

// The cell's kind selects both the library call and the format. A percent is stored as its share,
// so 0.625 is shown as 62.5% by the format alone.
lxw_error WriteCell(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t column,
                    const SheetCell& cell, const Formats& formats) {
  switch (cell.kind) {
    case CellKind::Empty:
      return LXW_NO_ERROR;
    case CellKind::Text:
      // A string cell is never read as a formula, whatever it begins with.
      return worksheet_write_string(worksheet, row, column, cell.text.c_str(), nullptr);
    case CellKind::Integer:
      return worksheet_write_number(worksheet, row, column, cell.value, nullptr);
    case CellKind::Number:
      return worksheet_write_number(worksheet, row, column, cell.value, formats.number);
    case CellKind::Percent:
      return worksheet_write_number(worksheet, row, column, cell.value, formats.percent);
    case CellKind::Date: {
      // A date that cannot be parsed is kept as text below, so its content is not lost.
      if (const std::optional<common::CivilDate> date = common::ParseIsoDate(cell.text)) {
        lxw_datetime when{};
        when.year = date->year;
        when.month = date->month;
        when.day = date->day;
        return worksheet_write_datetime(worksheet, row, column, &when, formats.date);
      }
      return worksheet_write_string(worksheet, row, column, cell.text.c_str(), nullptr);
    }
  }
  return LXW_NO_ERROR;
}

// Writes the sheets into a workbook file of libxlsxwriter's making, its
// temporary files in `folder`.
std::string Encode(const std::string& file, std::string& folder, const std::vector<Sheet>& sheets) {
  lxw_workbook_options options{};
  // Rows are flushed as later ones begin, so they must be written in rising order.
  options.constant_memory = LXW_TRUE;
  // The library takes a non-const char pointer here, which is why `folder` is not const.
  options.tmpdir = folder.data();
  options.use_zip64 = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(file.c_str(), &options);
  if (workbook == nullptr) return text::Tr("the workbook cannot be made");
  Formats formats{workbook_add_format(workbook), workbook_add_format(workbook),
                  workbook_add_format(workbook), workbook_add_format(workbook)};
  lxw_error error = LXW_NO_ERROR;
  if (formats.header == nullptr || formats.date == nullptr || formats.percent == nullptr ||
      formats.number == nullptr) {
    // The workbook exists by now, so the error is only noted and control still reaches
    // workbook_close, which frees it.
    error = LXW_ERROR_MEMORY_MALLOC_FAILED;
  } else {
    format_set_bold(formats.header);
    format_set_bottom(formats.header, LXW_BORDER_THIN);
    format_set_num_format(formats.date, "yyyy-mm-dd");
    format_set_num_format(formats.percent, "0.0%");
    format_set_num_format(formats.number, "0.00");
  }
  for (const Sheet& sheet : sheets) {
    if (error != LXW_NO_ERROR) break;
    int part = 1;
    lxw_worksheet* worksheet = AddSheet(workbook, sheet, sheet.name, formats, error);
    std::size_t row = 0;
    // The sink has no way to stop the table: after an error the remaining rows still arrive and
    // are ignored.
    sheet.rows([&](const SheetRow& cells) {
      if (worksheet == nullptr || error != LXW_NO_ERROR) return;
      // `row` is the last row written, 0 being the header. When it reaches 1048575 the sheet is
      // full, and the next row opens a sheet named with " 2" and becomes its row 1.
      if (row == kSheetRows) {
        worksheet =
            AddSheet(workbook, sheet, sheet.name + " " + std::to_string(++part), formats, error);
        row = 0;
        if (worksheet == nullptr) return;
      }
      ++row;
      for (std::size_t c = 0; c < cells.size() && error == LXW_NO_ERROR; ++c) {
        error = WriteCell(worksheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(c),
                          cells[c], formats);
      }
    });
  }
  // Closing writes the file and frees the workbook, so it is done after an error too. Its own
  // error counts only if none came before.
  const lxw_error closed = workbook_close(workbook);
  if (error == LXW_NO_ERROR) error = closed;
  return error == LXW_NO_ERROR
             ? ""
             : text::TrFormat("the workbook cannot be written: {1}", {lxw_strerror(error)});
}

// The finished workbook copied into the output piece by piece.
std::string CopyInPlace(const std::string& file, const std::filesystem::path& path) {
  std::string error;
  common::InputFile in;
  if (!in.Open(file, error)) return error;
  OutputFile out;
  if (const common::Outcome<void> opened = out.Open(path); !opened) {
    return common::Text(opened.diagnostics().front());
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    // Negative means a failed read, zero the end of the file; a short piece is written at the
    // length that was read.
    const long long got = in.Read(buffer.data(), buffer.size(), error);
    if (got < 0) return error;
    if (got == 0) break;
    if (const common::Outcome<void> written =
            out.Write(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        !written) {
      return common::Text(written.diagnostics().front());
    }
  }
  // Finish is reached only when the whole file has been copied, as every failure above returns
  // before it.
  const common::Outcome<void> finished = out.Finish();
  return finished ? "" : common::Text(finished.diagnostics().front());
}

}  // namespace

std::string WriteWorkbook(const std::filesystem::path& path, const std::vector<Sheet>& sheets) {
  // libxlsxwriter writes a file by name; it is made in a private folder
  // and then put in place as every output of kvaltool is.
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / "kvaltool-xlsx-XXXXXX";
  std::string folder = base.string();
  // mkdtemp replaces the X characters inside the string itself, so the file's path can be built
  // only after this call.
  if (mkdtemp(folder.data()) == nullptr)
    return text::TrFormat("{1}: no temporary folder for the workbook", {path.string()});
  const std::string file = folder + "/workbook.xlsx";
  std::string error = Encode(file, folder, sheets);
  if (error.empty()) {
    error = CopyInPlace(file, path);
  } else {
    // The messages of Encode do not name the output, so the path is put in front here.
    error = path.string() + ": " + error;
  }
  // With an error code remove_all reports a failure there instead of throwing, and the result of
  // the writing stands.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return error;
}

}  // namespace kv::tools
