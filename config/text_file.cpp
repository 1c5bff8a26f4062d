#include "config/text_file.h"

#include "platform/dos_files.h"

namespace kv::program {

namespace {
constexpr char kCarriageReturn = 0x0D;
}

std::int16_t ReadTextLine(std::int16_t handle, char* buffer, std::int16_t limit) {
  char* p = buffer;
  std::int16_t kept = 0;
  for (;;) {
    // The limit ends a line on its own; the rest of the physical line is
    // the next call's.
    if (kept >= limit) {
      *p = '\0';
      return 0;
    }
    if (platform::ReadHandle(handle, p, 1) <= 0 || *p == kEndMark) {
      *p = '\0';
      return -1;
    }
    if (*p == kCarriageReturn) {
      // The byte behind a CR belongs to the line end, whatever it is.
      platform::ReadHandle(handle, p, 1);
      *p = '\0';
      return 0;
    }
    ++p;
    ++kept;
  }
}

std::int16_t SeekToEndMark(std::int16_t handle, std::int16_t window) {
  const std::int32_t window_bytes = window < 0 ? 0 : window;
  const std::int32_t length = platform::FileLength(handle);
  if (length > window_bytes) {
    platform::SeekHandle(handle, -window_bytes, platform::SeekOrigin::End);
  } else {
    platform::SeekHandle(handle, 0, platform::SeekOrigin::Start);
  }
  char byte = 0;
  for (;;) {
    if (platform::ReadHandle(handle, &byte, 1) <= 0) return -1;
    if (byte == kEndMark) {
      platform::SeekHandle(handle, -1, platform::SeekOrigin::Current);
      return 0;
    }
  }
}

}  // namespace kv::program
