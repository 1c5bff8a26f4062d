// SPDX-License-Identifier: Apache-2.0
// The station's persons list made from a class list as a school has it: a
// text list (CSV with ',', ';' or tabs, the station's own "1. Name", a
// number and a name, or names alone) in UTF-8, Windows-1251 or code page
// 866, or the first sheet of a spreadsheet.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/outcome.h"
#include "tools/station/persons_list.h"
#include "tools/station/spreadsheet_rows.h"
#include "tools/station/text_encoding.h"

namespace kv::tools {

struct ClassListOptions {
  std::optional<TextEncoding> encoding;  // nullopt: detected
  int first_number = 1;                  // the first number of a list of names alone
  bool with_class = false;               // the class column's text behind each name
};

struct ImportedPerson {
  int line = 0;  // as an editor or the spreadsheet numbers it
  int number = 0;
  std::string cp866;  // the name the station shows
};

struct PersonsImport {
  std::vector<ImportedPerson> persons;  // at least one
  std::string read_as;                  // "UTF-8", "Windows-1251", "CP866", "XLSX", ...
};

// A text list. Lines are taken in one of these forms, the first line that
// holds anything deciding:
// - a header line naming its columns (№/номер/number, ФИО/name, or
//   Фамилия, Имя, Отчество joined in that order, Класс/группа), its
//   delimiter (',', ';' or a tab) the file's, fields perhaps in double
//   quotes; without a number column the persons are numbered in order;
// - a number, then '.', ';', ',', a tab or blanks, then the name;
// - names alone, numbered in order from options.first_number.
// A ';' or a tab left inside a name is an error; so is a number given
// twice. Names that stand twice get a warning naming both lines;
// `warnings` hears each as met. The persons, or every mistake by its line.
common::Outcome<PersonsImport> ImportPersons(std::string_view bytes, const std::string& file_name,
                                             const ClassListOptions& options,
                                             const common::Notes& warnings);

// The rows of a spreadsheet's first sheet, under the same rules (a header
// row, a number and a name, or names alone).
common::Outcome<PersonsImport> ImportPersonsRows(const std::vector<SheetRow>& rows,
                                                 const std::string& file_name,
                                                 const ClassListOptions& options,
                                                 const common::Notes& warnings);

// The file at the path: a spreadsheet by its content, a text list
// otherwise.
common::Outcome<PersonsImport> ImportClassList(const std::string& path,
                                               const ClassListOptions& options,
                                               const common::Notes& warnings);

struct MergedList {
  std::string bytes;           // CP866, CR LF, the end mark
  int registrations_kept = 0;  // the old list's registration lines kept behind the import
};

// The imported persons as the station's list ("%5d. NAME"), followed by
// the registration lines of the list the import replaces ("%5d.<TAB>NAME",
// written by the station), each kept unless the import holds its number:
// under the same name it is dropped and `notes` hears it, under another
// it is a mistake, and the list is not made. `old_name` names the old list
// in the diagnostics.
common::Outcome<MergedList> PersonsListBytes(const PersonsImport& imported,
                                             const PersonsReading* old_list,
                                             const std::string& old_name,
                                             const common::Notes& notes);

}  // namespace kv::tools
