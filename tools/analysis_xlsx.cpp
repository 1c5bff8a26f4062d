/*
 * Turns table sheets into a workbook in two stages. Encode has libxlsxwriter build the file under
 * a fixed name in a fresh temporary folder. WriteWorkbook then reads that file back into memory
 * and hands the bytes to WriteFileAtomically, which decides how the target may be written. Both
 * report by string, empty for success, and the folder is removed after a reported failure as well
 * as after success.
 */
#include "tools/analysis_xlsx.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>

#include "common/messages.h"
#include "tools/atomic_file.h"
#include "tools/whole_file.h"

namespace kv::tools {

namespace {

// Writes the sheets into a workbook file of libxlsxwriter's making.
std::string Encode(const std::string& file, const std::vector<Sheet>& sheets) {
  lxw_workbook* workbook = workbook_new(file.c_str());
  if (workbook == nullptr) return text::Tr("the workbook cannot be made");
  lxw_format* header = workbook_add_format(workbook);
  format_set_bold(header);
  format_set_bottom(header, LXW_BORDER_THIN);
  lxw_format* date = workbook_add_format(workbook);
  format_set_num_format(date, "yyyy-mm-dd");
  lxw_format* percent = workbook_add_format(workbook);
  format_set_num_format(percent, "0.0%");
  lxw_format* number = workbook_add_format(workbook);
  format_set_num_format(number, "0.00");
  for (const Sheet& sheet : sheets) {
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name.c_str());
    for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
      const auto column = static_cast<lxw_col_t>(c);
      worksheet_write_string(worksheet, 0, column, sheet.columns[c].c_str(), header);
      // Only a column headed exactly "name" gets the wide setting; widths are in characters.
      worksheet_set_column(worksheet, column, column, sheet.columns[c] == "name" ? 30 : 14, nullptr);
    }
    worksheet_freeze_panes(worksheet, 1, 0);
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
      // Row 0 holds the headers, so data row 0 lands in worksheet row 1.
      const auto row = static_cast<lxw_row_t>(r + 1);
      for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
        const SheetCell& cell = sheet.rows[r][c];
        const auto column = static_cast<lxw_col_t>(c);
        switch (cell.kind) {
          case CellKind::Empty:
            break;
          case CellKind::Text:
            // A string cell is never read as a formula, whatever it begins with.
            worksheet_write_string(worksheet, row, column, cell.text.c_str(), nullptr);
            break;
          case CellKind::Integer:
            worksheet_write_number(worksheet, row, column, cell.value, nullptr);
            break;
          case CellKind::Number:
            worksheet_write_number(worksheet, row, column, cell.value, number);
            break;
          case CellKind::Percent:
            // The value is a share and is stored unscaled: 0.625 appears as 62.5% through the
            // format alone.
            worksheet_write_number(worksheet, row, column, cell.value, percent);
            break;
          case CellKind::Date: {
            lxw_datetime when{};
            // Three numbers joined by hyphens make a real date, its time left at zero by the
            // initialiser. Other text is kept as a string cell rather than lost.
            if (std::sscanf(cell.text.c_str(), "%d-%d-%d", &when.year, &when.month, &when.day) == 3) {
              worksheet_write_datetime(worksheet, row, column, &when, date);
            } else {
              worksheet_write_string(worksheet, row, column, cell.text.c_str(), nullptr);
            }
            break;
          }
        }
      }
    }
  }
  // libxlsxwriter assembles and writes the file only here, so a full disk shows up in this result
  // and not in the calls above. The call also frees the workbook and its formats.
  const lxw_error closed = workbook_close(workbook);
  return closed == LXW_NO_ERROR
             ? ""
             : text::TrFormat("the workbook cannot be written: {1}", {lxw_strerror(closed)});
}

}  // namespace

std::string WriteWorkbook(const std::filesystem::path& path, const std::vector<Sheet>& sheets) {
  // libxlsxwriter writes a file by name; it is made in a private folder
  // and then put in place as every output of kvaltool is.
  const std::filesystem::path base = std::filesystem::temp_directory_path() / "kvaltool-xlsx-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a mutable string; afterwards folder
  // holds the real name.
  std::string folder = base.string();
  if (mkdtemp(folder.data()) == nullptr)
    return text::TrFormat("{1}: no temporary folder for the workbook", {path.string()});
  const std::string file = folder + "/workbook.xlsx";
  std::string error = Encode(file, sheets);
  if (error.empty()) {
    const auto bytes = ReadWholeFile(file, error);
    if (bytes) {
      error = WriteFileAtomically(
          path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
  } else {
    // Encode knows only the temporary name, so the target the user asked for is named here.
    error = path.string() + ": " + error;
  }
  // A folder that cannot be removed neither turns a written workbook into a failure nor hides an
  // earlier error.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return error;
}

}  // namespace kv::tools
