// SPDX-License-Identifier: Apache-2.0
// Text of others' making (names from a persons list or a results file)
// as kvaltool shows it: a control byte could move the cursor, recolour or
// clear the terminal it is shown on, or hide what stands before it.
#pragma once

#include <string>
#include <string_view>

namespace kv::common {

// The text with each control byte (0x00 to 0x1F and 0x7F: escape,
// backspace, CR, tab, ...) written as \xHH, and so each control character
// U+0080 to U+009F in UTF-8 (CSI is one, to a terminal that reads them);
// every other byte as it stands.
std::string EscapeControls(std::string_view text);

}  // namespace kv::common
