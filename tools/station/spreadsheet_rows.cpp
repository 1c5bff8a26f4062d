// SPDX-License-Identifier: Apache-2.0
#include "tools/station/spreadsheet_rows.h"

#include <expat.h>
#include <fcntl.h>
#include <freexl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "common/messages.h"

namespace kv::tools {

namespace {

// A class list's sheet is small; these bound what a damaged or hostile file
// can make us hold.
constexpr std::size_t kLargestPartBytes = 64u << 20;
constexpr int kMostRows = 100'000;
// Cells from this column on are dropped by RowCollector. ColumnOfReference returns the same value
// for a column too far right, and ReadXls refuses a row from its child that claims more cells.
constexpr std::size_t kMostColumns = 1'000;

constexpr std::string_view kZipMagic = "PK\x03\x04";
constexpr std::string_view kOle2Magic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// unique_ptr calls this only for a handle that is not null, so a failed unzOpen needs no closing.
struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};
using Zip = std::unique_ptr<void, ZipCloser>;

// A part of the ZIP, whole; nullopt when it is not there or cannot be read.
std::optional<std::string> ZipPart(unzFile zip, const std::string& name) {
  // The 1 asks for a case-sensitive match of the name.
  if (unzLocateFile(zip, name.c_str(), 1) != UNZ_OK) return std::nullopt;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return std::nullopt;
  std::string bytes;
  char chunk[16384];
  int got = 0;
  while ((got = unzReadCurrentFile(zip, chunk, sizeof chunk)) > 0) {
    bytes.append(chunk, static_cast<std::size_t>(got));
    // Counts the bytes as unpacked, so a small archive that swells is stopped too, at most one
    // chunk past the limit. Setting got to -1 makes the test below refuse the part.
    if (bytes.size() > kLargestPartBytes) {
      got = -1;
      break;
    }
  }
  // The close stands first so that it runs even after a failed read. It also reports a checksum
  // mismatch once the part has been read to its end, so it must not be skipped.
  const bool sound = unzCloseCurrentFile(zip) == UNZ_OK && got == 0;
  if (!sound) return std::nullopt;
  return bytes;
}

// The element and attribute names without their namespace prefix.
std::string_view Local(const char* name) {
  const std::string_view whole(name);
  // "table:table-row" becomes "table-row"; a name without a colon stays whole.
  const std::size_t colon = whole.rfind(':');
  return colon == std::string_view::npos ? whole : whole.substr(colon + 1);
}

// Expat passes names and values in turn, closed by a null pointer. The comparison is exact after
// the prefix is cut: "id" finds "r:id" but not "sheetId". The value returned is expat's own memory
// and lasts only for the handler call, so callers copy or parse it at once.
const char* Attribute(const char** attributes, std::string_view name) {
  for (const char** a = attributes; *a != nullptr; a += 2) {
    if (Local(a[0]) == name) return a[1];
  }
  return nullptr;
}

// All three must be set before WalkXml, even to do nothing, because calling an empty std::function
// throws. Text may arrive in several pieces for one element, so text handlers append.
struct XmlHandlers {
  std::function<void(std::string_view, const char**)> start;
  std::function<void(std::string_view)> end;
  std::function<void(std::string_view)> text;
};

// Parses the document through the handlers; false when it is not
// well-formed XML.
bool WalkXml(const std::string& document, XmlHandlers& handlers) {
  // The encoding given here overrides the one the document declares.
  const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreate("UTF-8"), &XML_ParserFree);
  if (!parser) return false;
  // Expat takes plain C functions, so the lambdas below capture nothing and reach the handlers
  // through this pointer.
  XML_SetUserData(parser.get(), &handlers);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const char* name, const char** attributes) {
        static_cast<XmlHandlers*>(data)->start(Local(name), attributes);
      },
      [](void* data, const char* name) { static_cast<XmlHandlers*>(data)->end(Local(name)); });
  XML_SetCharacterDataHandler(parser.get(), [](void* data, const char* text, int length) {
    static_cast<XmlHandlers*>(data)->text(std::string_view(text, static_cast<std::size_t>(length)));
  });
  // The whole document goes in as one final piece; its size fits an int because ZipPart bounds it.
  // The handlers have already run for everything ahead of an error, so a caller that gets false
  // may hold part of the content.
  return XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), 1) ==
         XML_STATUS_OK;
}

// The rows being read: cells placed by column, rows kept only when they
// hold anything.
class RowCollector {
 public:
  void StartRow(int number) {
    row_ = SheetRow{};
    row_.number = number;
  }
  void Cell(std::size_t column, std::string text) {
    // An empty text does not widen the row. Texts in columns 0 and 2 give three cells with the
    // middle one empty, while a row of empty cells stays without cells and is dropped by EndRow.
    if (column >= kMostColumns || text.empty()) return;
    if (row_.cells.size() <= column) row_.cells.resize(column + 1);
    row_.cells[column] = std::move(text);
  }
  void EndRow() {
    // Rows beyond the limit are dropped without an error; the rows already kept remain.
    if (!row_.cells.empty() && rows_.size() < static_cast<std::size_t>(kMostRows)) {
      rows_.push_back(std::move(row_));
    }
    row_ = SheetRow{};
  }
  // Moves the rows out, so it is called once, after the walk.
  std::vector<SheetRow> Rows() { return std::move(rows_); }

 private:
  SheetRow row_;
  std::vector<SheetRow> rows_;
};

// A number as its text: a whole one without a fraction.
std::string NumberText(double value, std::string_view written) {
  // "12.0" and "1.2E1" both become "12"; 12.5 keeps its written form. Below 1e15 a double holds
  // every whole number exactly, so the digits printed are the true ones.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    char digits[32] = {};
    std::snprintf(digits, sizeof digits, "%.0f", value);
    return digits;
  }
  return std::string(written);
}

// "B12" -> 1 (the column from 0); nullopt without letters.
std::optional<std::size_t> ColumnOfReference(const char* reference) {
  std::size_t column = 0;
  bool any = false;
  for (const char* c = reference; *c >= 'A' && *c <= 'Z'; ++c) {
    // Letters count from 1 in base 26: "AA" is 1 * 26 + 1 = 27, which the return below turns into
    // column 26, right after "Z" at 25.
    column = column * 26 + static_cast<std::size_t>(*c - 'A' + 1);
    // Stops a long run of letters before the number can overflow. The value returned is one
    // RowCollector::Cell drops.
    if (column > kMostColumns) return kMostColumns;
    any = true;
  }
  if (!any) return std::nullopt;
  return column - 1;
}

// False when the workbook's strings are there but damaged.
bool XlsxSharedStrings(unzFile zip, std::vector<std::string>& strings) {
  const std::optional<std::string> part = ZipPart(zip, "xl/sharedStrings.xml");
  if (!part) return true;  // a workbook of numbers only has none
  // Counts open phonetic runs, whose text is a reading aid and not part of the string.
  int phonetic = 0;
  bool in_text = false;
  XmlHandlers handlers;
  handlers.start = [&](std::string_view name, const char**) {
    // An entry is added even for a string that stays empty, since cells refer to strings by their
    // position. Formatted text comes as several "t" elements within one "si" and is joined in that
    // entry.
    if (name == "si") strings.emplace_back();
    if (name == "rPh") ++phonetic;
    if (name == "t") in_text = true;
  };
  handlers.end = [&](std::string_view name) {
    if (name == "rPh") --phonetic;
    if (name == "t") in_text = false;
  };
  handlers.text = [&](std::string_view text) {
    if (in_text && phonetic == 0 && !strings.empty()) strings.back() += text;
  };
  return WalkXml(*part, handlers);
}

// The part of the first sheet: the workbook's first sheet through its
// relationships, else the usual name.
std::string XlsxFirstSheetPart(unzFile zip) {
  std::string id;
  if (const std::optional<std::string> workbook = ZipPart(zip, "xl/workbook.xml")) {
    XmlHandlers handlers;
    handlers.start = [&](std::string_view name, const char** attributes) {
      // Only the first sheet that has an id counts; once it is found, later ones are passed over.
      if (name != "sheet" || !id.empty()) return;
      if (const char* value = Attribute(attributes, "id")) id = value;
    };
    handlers.end = [](std::string_view) {};
    handlers.text = [](std::string_view) {};
    WalkXml(*workbook, handlers);
  }
  std::string target;
  if (const std::optional<std::string> relations = ZipPart(zip, "xl/_rels/workbook.xml.rels");
      relations && !id.empty()) {
    XmlHandlers handlers;
    handlers.start = [&](std::string_view name, const char** attributes) {
      // The relationships file spells this attribute "Id", the workbook "id", and Attribute tells
      // them apart.
      const char* value = Attribute(attributes, "Id");
      const char* to = Attribute(attributes, "Target");
      if (name == "Relationship" && value && to && id == value) target = to;
    };
    handlers.end = [](std::string_view) {};
    handlers.text = [](std::string_view) {};
    WalkXml(*relations, handlers);
  }
  // Reached when either part is missing or no relationship carries the sheet's id.
  if (target.empty()) return "xl/worksheets/sheet1.xml";
  // A target with a leading slash counts from the archive's root, where names have no slash; any
  // other counts from "xl/", so "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml".
  if (target.front() == '/') return target.substr(1);
  return "xl/" + target;
}

// Loads the shared strings first because cells hold only indexes into them, then walks the sheet.
// Opening tags set the position and type, text gathers in value, and the closing "c" turns value
// into the cell's text.
SheetReading ReadXlsx(unzFile zip) {
  SheetReading reading;
  std::vector<std::string> strings;
  if (!XlsxSharedStrings(zip, strings)) {
    reading.error = text::Tr("its shared strings are damaged");
    return reading;
  }
  const std::optional<std::string> sheet = ZipPart(zip, XlsxFirstSheetPart(zip));
  if (!sheet) {
    reading.error = text::Tr("it holds no sheet that can be read");
    return reading;
  }
  RowCollector rows;
  int row_number = 0;
  std::size_t column = 0;
  std::string type;
  std::string value;
  bool in_value = false;
  XmlHandlers handlers;
  handlers.start = [&](std::string_view name, const char** attributes) {
    if (name == "row") {
      const char* r = Attribute(attributes, "r");
      // The row number is optional in the format; a row without one follows the row before it.
      row_number = r ? std::atoi(r) : row_number + 1;
      rows.StartRow(row_number);
      column = 0;
    } else if (name == "c") {
      const char* r = Attribute(attributes, "r");
      // A cell without a usable reference keeps the column counted on from the cell before it.
      if (const std::optional<std::size_t> at = r ? ColumnOfReference(r) : std::nullopt) {
        column = *at;
      }
      const char* t = Attribute(attributes, "t");
      // A cell without a type is a number.
      type = t ? t : "n";
      value.clear();
    } else if (name == "v" || name == "t") {
      // "v" holds a stored value and "t" the text of an inline string. A formula stands in an
      // element of its own that is not gathered, so the cell shows its stored result.
      in_value = true;
    }
  };
  handlers.end = [&](std::string_view name) {
    if (name == "v" || name == "t") {
      in_value = false;
    } else if (name == "c") {
      std::string shown;
      if (type == "s") {
        const long index = std::strtol(value.c_str(), nullptr, 10);
        // An index outside the table leaves the cell empty instead of failing the sheet.
        if (index >= 0 && static_cast<std::size_t>(index) < strings.size()) {
          shown = strings[static_cast<std::size_t>(index)];
        }
      } else if (type == "n") {
        shown = value.empty() ? "" : NumberText(std::strtod(value.c_str(), nullptr), value);
      } else {
        shown = value;
      }
      rows.Cell(column, std::move(shown));
      ++column;
    } else if (name == "row") {
      rows.EndRow();
    }
  };
  handlers.text = [&](std::string_view text) {
    if (in_value) value += text;
  };
  if (!WalkXml(*sheet, handlers)) {
    reading.error = text::Tr("its sheet is damaged");
    return reading;
  }
  // Rows are handed over only after a complete walk, so a damaged sheet gives an error and no
  // rows.
  reading.rows = rows.Rows();
  return reading;
}

// Walks the single content part that holds all tables. The format writes equal neighbouring cells
// and rows once with a repeat count, so positions are counted through those repeats and not read
// from references as in ReadXlsx.
SheetReading ReadOds(unzFile zip) {
  SheetReading reading;
  const std::optional<std::string> content = ZipPart(zip, "content.xml");
  if (!content) {
    reading.error = text::Tr("it holds no sheet that can be read");
    return reading;
  }
  RowCollector rows;
  int tables = 0;  // the first sheet only
  int row_number = 0;
  int row_repeats = 1;
  std::size_t column = 0;
  std::size_t column_repeats = 1;
  std::string cell;
  bool in_cell = false;
  int paragraphs = 0;
  XmlHandlers handlers;
  handlers.start = [&](std::string_view name, const char** attributes) {
    // Never set back, so from the second table on the handlers ignore everything.
    if (name == "table") ++tables;
    if (tables != 1) return;
    if (name == "table-row") {
      const char* repeated = Attribute(attributes, "number-rows-repeated");
      // atoi gives 0 for text that is no number; max turns that into one row.
      row_repeats = repeated ? std::max(1, std::atoi(repeated)) : 1;
      // row_number counts the rows already passed, so this row is the next one.
      rows.StartRow(row_number + 1);
      column = 0;
    } else if (name == "table-cell" || name == "covered-table-cell") {
      const char* repeated = Attribute(attributes, "number-columns-repeated");
      column_repeats =
          repeated ? static_cast<std::size_t>(std::max(1, std::atoi(repeated))) : std::size_t{1};
      cell.clear();
      paragraphs = 0;
      in_cell = true;
    } else if (in_cell && name == "p") {
      // Paragraphs of a cell are joined by a line feed; the first one adds none.
      if (paragraphs++ > 0) cell += '\n';
    } else if (in_cell && name == "s") {
      const char* count = Attribute(attributes, "c");
      // Runs of blanks are stored as an element with a count, one blank when the count is missing.
      // The clamp keeps a damaged count from filling memory.
      cell.append(count ? static_cast<std::size_t>(std::clamp(std::atoi(count), 1, 1000)) : 1u,
                  ' ');
    } else if (in_cell && name == "tab") {
      cell += '\t';
    } else if (in_cell && name == "line-break") {
      cell += '\n';
    }
  };
  handlers.end = [&](std::string_view name) {
    if (tables != 1) return;
    if (name == "table-cell" || name == "covered-table-cell") {
      in_cell = false;
      // Every repeated column gets the text. The column limit ends the loop early for the long
      // empty run that often closes a row.
      for (std::size_t k = 0; k < column_repeats && column < kMostColumns; ++k) {
        rows.Cell(column++, cell);
      }
      if (column_repeats > 0 && column >= kMostColumns) column = kMostColumns;
    } else if (name == "table-row") {
      // Rows repeated to the sheet's end are empty; a repeated row that
      // holds something is taken once, the rows below numbered as shown.
      rows.EndRow();
      // If row 3 is repeated 4 times, row_number goes from 2 to 6 and the next row is numbered 7.
      row_number = std::min(row_number + row_repeats, kMostRows);
    }
  };
  handlers.text = [&](std::string_view text) {
    if (in_cell && tables == 1) cell += text;
  };
  if (!WalkXml(*content, handlers)) {
    reading.error = text::Tr("its sheet is damaged");
    return reading;
  }
  reading.rows = rows.Rows();
  return reading;
}

// The first sheet read by libfreexl in this process.
SheetReading ReadXlsHere(const std::string& path) {
  SheetReading reading;
  const void* handle = nullptr;
  const int opened = freexl_open(path.c_str(), &handle);
  // Made before the result is tested, so every return closes the handle; a null handle is left
  // alone.
  const std::unique_ptr<const void, int (*)(const void*)> closer(handle, &freexl_close);
  unsigned int row_count = 0;
  unsigned short column_count = 0;
  if (opened != FREEXL_OK || freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
      freexl_worksheet_dimensions(handle, &row_count, &column_count) != FREEXL_OK) {
    // Only says that reading failed: the child passes on a 0 for it, and ReadXls gives the
    // operator its own message.
    reading.error = "unreadable";
    return reading;
  }
  RowCollector rows;
  for (unsigned int r = 0; r < row_count && r < static_cast<unsigned int>(kMostRows); ++r) {
    rows.StartRow(static_cast<int>(r + 1));
    for (unsigned short c = 0; c < column_count && c < kMostColumns; ++c) {
      FreeXL_CellValue value{};
      // A cell that cannot be read stays empty and the rest of the row is still taken.
      if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK) continue;
      switch (value.type) {
        case FREEXL_CELL_INT:
          rows.Cell(c, std::to_string(value.value.int_value));
          break;
        case FREEXL_CELL_DOUBLE:
          rows.Cell(c,
                    NumberText(value.value.double_value, std::to_string(value.value.double_value)));
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        // libfreexl hands dates and times over as text, so they share the branch of the strings.
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          // A std::string cannot be built from a null pointer.
          if (value.value.text_value != nullptr) rows.Cell(c, value.value.text_value);
          break;
        default:
          break;
      }
    }
    rows.EndRow();
  }
  reading.rows = rows.Rows();
  return reading;
}

// Writes the number in the machine's own byte order, which is enough because the reader is the
// parent process of the same program.
void PutNumber(std::string& out, std::uint64_t number) {
  out.append(reinterpret_cast<const char*>(&number), sizeof number);
}

// On false the view is left as it was. memcpy is used because the bytes may lie at any alignment.
bool TakeNumber(std::string_view& in, std::uint64_t& number) {
  if (in.size() < sizeof number) return false;
  std::memcpy(&number, in.data(), sizeof number);
  in.remove_prefix(sizeof number);
  return true;
}

// A pipe may take only part of the bytes at once, and a signal may interrupt the call; both
// continue with what is left.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// libfreexl reads past its buffers on some damaged files, so it reads in a
// child process of its own, bounded in time: a file that kills it is a
// file that cannot be read, and kvaltool goes on.
SheetReading ReadXls(const std::string& path) {
  constexpr unsigned kMostSeconds = 60;
  SheetReading failed;
  failed.error = text::Tr("it cannot be read as an Excel 97-2003 workbook");
  int channel[2] = {-1, -1};
  if (::pipe2(channel, O_CLOEXEC) != 0) return failed;
  // Empties the output buffers before they are duplicated, or text still pending could be written
  // by both processes.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return failed;
  }
  if (child == 0) {
    ::close(channel[0]);
    ::alarm(kMostSeconds);
    // The alarm set above is not caught here, so a read that never ends kills the child, which the
    // parent sees as a failure.
    const SheetReading reading = ReadXlsHere(path);
    std::string out;
    // The order the parent reads back: 1 or 0 for success, the row count, then for each row its
    // number, its cell count and each cell as length and bytes. Both sides must change together.
    PutNumber(out, reading.error.empty() ? 1 : 0);
    PutNumber(out, reading.rows.size());
    for (const SheetRow& row : reading.rows) {
      PutNumber(out, static_cast<std::uint64_t>(row.number));
      PutNumber(out, row.cells.size());
      for (const std::string& cell : row.cells) {
        PutNumber(out, cell.size());
        out += cell;
      }
    }
    ::_exit(WriteAll(channel[1], out) ? 0 : 1);
  }
  ::close(channel[1]);
  std::string in;
  char chunk[16384];
  // Reads to the end before waiting for the child: a pipe holds little, and a child blocked in
  // write would never exit. The end comes only because the parent has closed its own writing side
  // above.
  for (;;) {
    const ssize_t got = ::read(channel[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    in.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal, or one that could not write everything, discards whatever did
  // arrive.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return failed;
  std::string_view rest = in;
  std::uint64_t sound = 0, rows = 0;
  // The row count is not used to reserve memory; a count too large simply runs out of bytes and
  // fails in the loop.
  if (!TakeNumber(rest, sound) || sound != 1 || !TakeNumber(rest, rows)) return failed;
  SheetReading reading;
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::uint64_t number = 0, cells = 0;
    // The counts and lengths are checked although they come from this program's own child, since a
    // damaged file may have upset its memory before it wrote them.
    if (!TakeNumber(rest, number) || !TakeNumber(rest, cells) || cells > kMostColumns) {
      return failed;
    }
    SheetRow row;
    row.number = static_cast<int>(number);
    for (std::uint64_t c = 0; c < cells; ++c) {
      std::uint64_t length = 0;
      if (!TakeNumber(rest, length) || length > rest.size()) return failed;
      row.cells.emplace_back(rest.substr(0, length));
      rest.remove_prefix(length);
    }
    reading.rows.push_back(std::move(row));
  }
  return reading;
}

}  // namespace

// Judges by content and not by the file's extension. The OLE2 mark alone decides for XLS; a ZIP
// may be many things, so it is opened and its parts decide. Fewer bytes than a mark simply compare
// unequal.
SpreadsheetKind SpreadsheetKindOf(const std::string& path, std::string_view first_bytes) {
  if (first_bytes.substr(0, kOle2Magic.size()) == kOle2Magic) return SpreadsheetKind::Xls;
  if (first_bytes.substr(0, kZipMagic.size()) != kZipMagic) return SpreadsheetKind::None;
  const Zip zip(unzOpen(path.c_str()));
  if (!zip) return SpreadsheetKind::None;
  if (unzLocateFile(zip.get(), "xl/workbook.xml", 1) == UNZ_OK) return SpreadsheetKind::Xlsx;
  // Compares the beginning only, so spreadsheet templates, whose type goes on with "-template",
  // are accepted too.
  if (const std::optional<std::string> mimetype = ZipPart(zip.get(), "mimetype");
      mimetype && mimetype->starts_with("application/vnd.oasis.opendocument.spreadsheet")) {
    return SpreadsheetKind::Ods;
  }
  return SpreadsheetKind::None;
}

// The names are format names and stay untranslated; None gives an empty string, never null.
const char* SpreadsheetKindName(SpreadsheetKind kind) {
  switch (kind) {
    case SpreadsheetKind::Xlsx:
      return "XLSX";
    case SpreadsheetKind::Ods:
      return "ODS";
    case SpreadsheetKind::Xls:
      return "XLS";
    case SpreadsheetKind::None:
      break;
  }
  return "";
}

SheetReading ReadSpreadsheet(const std::string& path, SpreadsheetKind kind) {
  // Goes first because an XLS file is no ZIP archive and unzOpen would refuse it.
  if (kind == SpreadsheetKind::Xls) return ReadXls(path);
  SheetReading reading;
  const Zip zip(unzOpen(path.c_str()));
  if (!zip) {
    reading.error = text::Tr("it cannot be opened as a ZIP archive");
    return reading;
  }
  if (kind == SpreadsheetKind::Xlsx) return ReadXlsx(zip.get());
  if (kind == SpreadsheetKind::Ods) return ReadOds(zip.get());
  reading.error = text::Tr("it is no spreadsheet");
  return reading;
}

}  // namespace kv::tools
