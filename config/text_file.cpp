// SPDX-License-Identifier: Apache-2.0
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
  // 64 bits: a results file of years may pass 2 GiB.
  const std::int64_t length = platform::FileLength(handle);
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

AppendUndo NoteAppend(std::int16_t handle) {
  AppendUndo undo;
  undo.position = platform::SeekHandle(handle, 0, platform::SeekOrigin::Current);
  undo.length_bytes = platform::FileLength(handle);
  if (undo.position < 0 || undo.length_bytes < undo.position ||
      undo.length_bytes - undo.position > kEndMarkWindow) {
    undo.position = -1;
    return undo;
  }
  const auto covered = static_cast<std::uint16_t>(undo.length_bytes - undo.position);
  const std::int16_t got = platform::ReadHandle(handle, undo.covered, covered);
  undo.covered_bytes = got > 0 ? static_cast<std::uint16_t>(got) : 0;
  platform::SeekHandle(handle, static_cast<std::int32_t>(undo.position - undo.length_bytes),
                       platform::SeekOrigin::End);
  return undo;
}

std::int16_t UndoAppend(std::int16_t handle, const AppendUndo& undo) {
  const std::int64_t now_bytes = platform::FileLength(handle);
  if (undo.position < 0 || now_bytes < undo.length_bytes) return -1;
  // Seeks count from the end, so that every offset fits 32 bits. The cut
  // comes first and frees what the write took; the old bytes then go back
  // into blocks the file kept.
  const auto to_old_end = static_cast<std::int32_t>(undo.length_bytes - now_bytes);
  if (platform::SeekHandle(handle, to_old_end, platform::SeekOrigin::End) != undo.length_bytes ||
      platform::TruncateAtPosition(handle) != 0) {
    return -1;
  }
  const auto to_position = static_cast<std::int32_t>(undo.position - undo.length_bytes);
  if (platform::SeekHandle(handle, to_position, platform::SeekOrigin::End) != undo.position) {
    return -1;
  }
  if (undo.covered_bytes > 0 &&
      platform::WriteHandle(handle, undo.covered, undo.covered_bytes) != undo.covered_bytes) {
    return -1;
  }
  return platform::CommitFile(handle);
}

std::int16_t HoldsNotedBytes(std::int16_t handle, const AppendUndo& undo) {
  const std::int64_t now_bytes = platform::FileLength(handle);
  if (undo.position < 0 || now_bytes < 0) return -1;
  if (now_bytes != undo.length_bytes) return 0;
  const auto to_position = static_cast<std::int32_t>(undo.position - undo.length_bytes);
  if (platform::SeekHandle(handle, to_position, platform::SeekOrigin::End) != undo.position) {
    return -1;
  }
  char bytes[kEndMarkWindow] = {};
  if (platform::ReadHandle(handle, bytes, undo.covered_bytes) != undo.covered_bytes) return -1;
  for (std::uint16_t i = 0; i < undo.covered_bytes; ++i) {
    if (bytes[i] != undo.covered[i]) return 0;
  }
  return 1;
}

}  // namespace kv::program
