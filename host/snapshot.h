// SPDX-License-Identifier: Apache-2.0
// Pictures of the PC's screen: the frame as PNG (graphics modes at their
// own size, text mode 640 × 400) and, in text mode, the 25 rows as UTF-8
// text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv::machine {
class Machine;
}

namespace kv::host {

// The text screen's 25 rows as the screen shows them, CP866 turned into
// UTF-8 (the byte 0 as a blank), trailing blanks cut, each row ended by LF.
std::string TextScreenUtf8(const machine::Machine& machine);

// FOLDER/NAME.png, and FOLDER/NAME.txt when the screen is in text mode;
// "" or why not.
std::string TakeSnapshot(const machine::Machine& machine, const std::filesystem::path& folder,
                         std::string_view name);

}  // namespace kv::host
