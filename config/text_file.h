// Reading and extending the station's text files (CP866, CR LF line ends,
// content closed by an optional end mark 0x1A), one byte per read.
#pragma once

#include <cstdint>

namespace kv::program {

inline constexpr char kEndMark = 0x1A;
inline constexpr int kLineLimit = 80;  // every caller's limit; buffers hold 81 bytes

// One line into the buffer (at most limit characters and a NUL). 0 when a
// CR or the limit ended it, -1 when the end of the file, a read error or
// the end mark stopped it (the buffer still holds what came before).
std::int16_t ReadTextLine(std::int16_t handle, char* buffer, std::int16_t limit);
// Puts the position on the first end mark of the last window bytes (0), or
// at the end of the file when there is none (-1).
std::int16_t SeekToEndMark(std::int16_t handle, std::int16_t window);

}  // namespace kv::program
