// SPDX-License-Identifier: Apache-2.0
// Reading and extending the station's text files (CP866, CR LF line ends,
// content closed by an optional end mark 0x1A), one byte per read.
#pragma once

#include <cstdint>

namespace kv::program {

inline constexpr char kEndMark = 0x1A;
inline constexpr int kLineLimit = 80;  // every caller's limit; buffers hold 81 bytes
// Every writer looks for the end mark within this many bytes of the end.
inline constexpr std::int16_t kEndMarkWindow = 500;

// One line into the buffer (at most limit characters and a NUL). 0 when a
// CR or the limit ended it, -1 when the end of the file, a read error or
// the end mark stopped it (the buffer still holds what came before).
std::int16_t ReadTextLine(std::int16_t handle, char* buffer, std::int16_t limit);
// Puts the position on the first end mark of the last window bytes (0), or
// at the end of the file when there is none (-1).
std::int16_t SeekToEndMark(std::int16_t handle, std::int16_t window);

// What a write at the handle's position covers, noted before it so that a
// write the disk did not take whole can be taken back: the file never
// keeps a cut table or line.
struct AppendUndo {
  std::int64_t position = -1;       // where the write begins; -1: nothing noted
  std::int64_t length_bytes = 0;    // the file's length before it
  std::uint16_t covered_bytes = 0;  // the old bytes from the position to the end
  char covered[kEndMarkWindow] = {};
};
// Notes the position and the bytes behind it (at most a window, as
// SeekToEndMark leaves it); the position stays.
AppendUndo NoteAppend(std::int16_t handle);
// Puts back the noted bytes and length: 0, or -1 when the file refused.
std::int16_t UndoAppend(std::int16_t handle, const AppendUndo& undo);
// Whether the file holds what NoteAppend noted, read back: 1 it does, 0 it
// does not, -1 it cannot be told (nothing noted, or the file is not read).
std::int16_t HoldsNotedBytes(std::int16_t handle, const AppendUndo& undo);

}  // namespace kv::program
