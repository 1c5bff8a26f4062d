// SPDX-License-Identifier: Apache-2.0
// One field of a CSV file (RFC 4180) that a spreadsheet opens as the text
// it is: quoted where it must be, and never the start of a formula.
#pragma once

#include <string>
#include <string_view>

namespace kv::tools {

// `text` as a CSV field. A text that begins with '=', '+', '-', '@', tab
// or CR gets a leading "'", so that a spreadsheet shows it rather than
// computing it; a text holding ',', ';', '"', CR or LF is put in double quotes,
// its quotes doubled.
std::string CsvField(std::string_view text);

}  // namespace kv::tools
