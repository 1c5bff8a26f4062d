// SPDX-License-Identifier: Apache-2.0
// The frame of the station's results table in CP866, as candidates and
// teachers see it on the screen, in results files and on paper.
#pragma once

#include <string_view>

#include "common/cp866.h"

namespace kv::testing {

// The first line: the personal line's cells below it.
inline constexpr std::string_view kTableTop = text::kCp866Text<
    "╔═════╤════════════════════════════════════════╤════════════════════╤════════╗\r\n">.view();

// The three lines between the personal line and the first row of task cells.
inline constexpr std::string_view kTableHeading = text::kCp866Text<
    "╠═══╤═╧╤═══╦═══╤══╤═══╦═══╤══╤═══╦═══╤══╤═══╦══╧╤══╤═══╦═══╤══╤═══╦═╧═╤══╤═══╣\r\n"
    "║Bap│Oт│Врм║Bap│Oт│Врм║Bap│Oт│Врм║Bap│Oт│Врм║Bap│Oт│Врм║Bap│Oт│Врм║Bap│Oт│Врм║\r\n"
    "╠═══╪══╪═══╬═══╪══╪═══╬═══╪══╪═══╬═══╪══╪═══╬═══╪══╪═══╬═══╪══╪═══╬═══╪══╪═══╣\r\n">.view();

// The last line; the end mark of a file follows it.
inline constexpr std::string_view kTableBottom = text::kCp866Text<
    "╚═══╧══╧═══╩═══╧══╧═══╩═══╧══╧═══╩═══╧══╧═══╩═══╧══╧═══╩═══╧══╧═══╩═══╧══╧═══╝\r\n">.view();

}  // namespace kv::testing
