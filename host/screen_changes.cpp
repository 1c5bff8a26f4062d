#include "host/screen_changes.h"

#include <algorithm>
#include <cstring>

#include "machine/machine.h"
#include "machine/memory.h"

namespace kv::host {

namespace {

using machine::VideoMode;

constexpr int kTextCellHeight = 16;  // the 8 × 16 table of text mode
constexpr int kCursorFirstScanLine = 14;
constexpr int kCursorLastScanLine = 15;

bool IsGraphics(VideoMode mode) {
  return mode == VideoMode::Graphics640x200 || mode == VideoMode::Graphics640x350 ||
         mode == VideoMode::Graphics640x480;
}

}  // namespace

void ScreenChanges::MarkRows(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(rows_to_check_.size()) - 1);
  for (int row = first; row <= last; ++row) rows_to_check_[static_cast<std::size_t>(row)] = true;
}

const ScreenUpdate& ScreenChanges::Collect(machine::Machine& machine, bool cursor_visible) {
  update_.whole = false;
  update_.spans.clear();
  const VideoMode mode = machine.video.Mode();
  const bool graphics = IsGraphics(mode);
  const machine::ScreenGeometry geometry = machine::GeometryOf(mode);
  const bool whole = invalid_ || mode != mode_ || shown_.width != geometry.width_pixels ||
                     shown_.height != geometry.height_pixels;
  mode_ = mode;
  invalid_ = false;

  const std::uint8_t* text = &machine.memory.bytes[machine::kTextScreen];
  const bool show_cursor = !graphics && cursor_visible &&
                           machine.video.CursorRow() < machine::kTextRows &&
                           machine.video.CursorColumn() < machine::kTextColumns;
  const int cursor_row = show_cursor ? machine.video.CursorRow() : -1;
  const int cursor_column = show_cursor ? machine.video.CursorColumn() : -1;

  if (whole) {
    machine::RenderRows(machine, shown_, 0, geometry.height_pixels - 1, show_cursor);
    update_.whole = true;
    for (int row = 0; row < shown_.height; ++row) {
      update_.spans.push_back({row, 0, shown_.width - 1});
    }
  } else {
    rows_to_check_.assign(static_cast<std::size_t>(shown_.height), false);
    if (graphics) {
      if (machine.ega.palette_dirty) {
        MarkRows(0, shown_.height - 1);
      } else if (machine.ega.dirty_rows.any()) {
        const int rows = std::min<int>(shown_.height, machine::kPlaneRows);
        for (int row = 0; row < rows; ++row) {
          if (machine.ega.dirty_rows.test(static_cast<std::size_t>(row))) MarkRows(row, row);
        }
      }
    } else {
      // The text screen is compared whole: 4000 bytes cost less than
      // trusting every writer of the screen memory to mark it.
      constexpr int kRowBytes = machine::kTextColumns * 2;
      for (int cell_row = 0; cell_row < machine::kTextRows; ++cell_row) {
        const std::size_t at = static_cast<std::size_t>(cell_row * kRowBytes);
        if (std::memcmp(text + at, text_.data() + at, kRowBytes) != 0) {
          MarkRows(cell_row * kTextCellHeight, cell_row * kTextCellHeight + kTextCellHeight - 1);
        }
      }
      if (cursor_row != cursor_row_ || cursor_column != cursor_column_) {
        for (const int row : {cursor_row_, cursor_row}) {
          if (row < 0) continue;
          MarkRows(row * kTextCellHeight + kCursorFirstScanLine,
                   row * kTextCellHeight + kCursorLastScanLine);
        }
      }
    }
    // Runs of rows to check: converted together, then compared row by row.
    for (int first = 0; first < shown_.height;) {
      if (!rows_to_check_[static_cast<std::size_t>(first)]) {
        ++first;
        continue;
      }
      int last = first;
      while (last + 1 < shown_.height && rows_to_check_[static_cast<std::size_t>(last + 1)]) ++last;
      machine::RenderRows(machine, scratch_, first, last, show_cursor);
      for (int row = first; row <= last; ++row) {
        const std::size_t start = static_cast<std::size_t>(row) * shown_.width;
        const std::uint32_t* now = scratch_.pixels.data() + start;
        std::uint32_t* before = shown_.pixels.data() + start;
        int left = 0;
        while (left < shown_.width && now[left] == before[left]) ++left;
        if (left == shown_.width) continue;
        int right = shown_.width - 1;
        while (now[right] == before[right]) --right;
        std::copy(now + left, now + right + 1, before + left);
        update_.spans.push_back({row, left, right});
      }
      first = last + 1;
    }
  }

  std::memcpy(text_.data(), text, text_.size());
  cursor_row_ = cursor_row;
  cursor_column_ = cursor_column;
  machine.ega.dirty_rows.reset();
  machine.ega.palette_dirty = false;
  machine.text_dirty = false;
  return update_;
}

}  // namespace kv::host
