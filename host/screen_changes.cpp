// SPDX-License-Identifier: Apache-2.0
#include "host/screen_changes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "machine/machine.h"
#include "machine/memory.h"

namespace kv::host {

namespace {

using machine::VideoMode;

constexpr int kTextCellHeight = 16;  // the 8 × 16 table of text mode
// Both are offsets from the top of a cell and both are included, so the cursor takes the last two
// of the cell's 16 pixel rows.
constexpr int kCursorFirstScanLine = 14;
constexpr int kCursorLastScanLine = 15;
// Runs of changed plane bytes no more than this apart are one span: a
// rectangle more costs a host more than a few pixels drawn again.
constexpr int kJoinBytes = 2;

}  // namespace

// Takes the four planes, one after another, as the baseline that CollectPlaneRows compares with.
// It goes by the height of shown_, so shown_ must already have the current mode's size.
void ScreenChanges::KeepPlanes(const machine::Machine& machine) {
  const std::size_t plane_bytes = static_cast<std::size_t>(shown_.height) * machine::kBytesPerRow;
  shown_planes_.resize(4 * plane_bytes);
  for (std::size_t plane = 0; plane < 4; ++plane) {
    const std::uint8_t* bytes = machine.ega.planes[plane].data();
    std::copy(bytes, bytes + plane_bytes, shown_planes_.begin() + plane * plane_bytes);
  }
}

// Narrows the given pixels, both ends included, to those that really differ between scratch_ and
// shown_, brings shown_ up to date and records one span. Pixels that come out the same leave no
// span.
void ScreenChanges::CompareSpan(int row, int first_x, int last_x) {
  const std::size_t start = static_cast<std::size_t>(row) * shown_.width;
  const std::uint32_t* now = scratch_.pixels.data() + start;
  std::uint32_t* before = shown_.pixels.data() + start;
  int left = first_x;
  while (left <= last_x && now[left] == before[left]) ++left;
  if (left > last_x) return;
  // Needs no lower bound: the pixel at `left` is known to differ, so the loop stops there at the
  // latest.
  int right = last_x;
  while (now[right] == before[right]) --right;
  std::copy(now + left, now + right + 1, before + left);
  update_.spans.push_back({row, left, right});
}

// Finds changes in the plane bytes first and converts only those to pixels. A dirty row is merely
// a candidate: bytes rewritten with the same values produce nothing.
void ScreenChanges::CollectPlaneRows(const machine::Machine& machine) {
  constexpr int kRowBytes = machine::kBytesPerRow;
  constexpr int kWordBytes = 8;
  const std::size_t plane_bytes = static_cast<std::size_t>(shown_.height) * kRowBytes;
  const auto& planes = machine.ega.planes;
  const std::array<std::uint32_t, 16> colours = machine::IndexColours(machine);
  const int rows = std::min<int>(shown_.height, machine::kPlaneRows);
  for (int row = 0; row < rows; ++row) {
    if (!machine.ega.dirty_rows.test(static_cast<std::size_t>(row))) continue;
    const std::size_t at = static_cast<std::size_t>(row) * kRowBytes;
    // Whether the plane bytes of the row at `byte` (a word of them from
    // there) differ from the ones shown.
    const auto word_differs = [&](int byte) {
      for (std::size_t plane = 0; plane < 4; ++plane) {
        std::uint64_t now = 0;
        std::uint64_t shown = 0;
        std::memcpy(&now, planes[plane].data() + at + byte, kWordBytes);
        std::memcpy(&shown, shown_planes_.data() + plane * plane_bytes + at + byte, kWordBytes);
        if (now != shown) return true;
      }
      return false;
    };
    const auto byte_differs = [&](int byte) {
      for (std::size_t plane = 0; plane < 4; ++plane) {
        if (planes[plane][at + byte] != shown_planes_[plane * plane_bytes + at + byte]) {
          return true;
        }
      }
      return false;
    };
    for (int first = 0; first < kRowBytes;) {
      // At a multiple of eight, eight equal bytes in all four planes are passed over in one step;
      // elsewhere, or when the word differs, the search goes byte by byte.
      if (first % kWordBytes == 0 && !word_differs(first)) {
        first += kWordBytes;
        continue;
      }
      if (!byte_differs(first)) {
        ++first;
        continue;
      }
      int last = first;
      // The distance is measured from the last changed byte, so the run can keep growing. Changes
      // at bytes 10 and 12 make one run; changes at 10 and 13 make two.
      for (int next = first + 1; next < kRowBytes && next - last <= kJoinBytes; ++next) {
        if (byte_differs(next)) last = next;
      }
      for (std::size_t plane = 0; plane < 4; ++plane) {
        std::copy(planes[plane].begin() + at + first, planes[plane].begin() + at + last + 1,
                  shown_planes_.begin() + plane * plane_bytes + at + first);
      }
      machine::RenderGraphicsBytes(machine, colours, scratch_, row, first, last);
      // A byte holds eight pixels: bytes 10 to 12 are pixels 80 to 103. CompareSpan then trims the
      // unchanged pixels at both ends.
      CompareSpan(row, first * 8, last * 8 + 7);
      first = last + 1;
    }
  }
}

// Both ends are included and are cut to the screen. rows_to_check_ must have its size for this
// frame before the call.
void ScreenChanges::MarkRows(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(rows_to_check_.size()) - 1);
  for (int row = first; row <= last; ++row) rows_to_check_[static_cast<std::size_t>(row)] = true;
}

// Brings shown_ up to the machine's present screen and returns what changed. The result refers to
// update_, which the next call overwrites, so it must be used before then.
const ScreenUpdate& ScreenChanges::Collect(machine::Machine& machine, bool cursor_visible) {
  update_.whole = false;
  update_.spans.clear();
  const VideoMode mode = machine.video.Mode();
  const bool graphics = machine::IsGraphics(mode);
  const machine::ScreenGeometry geometry = machine::GeometryOf(mode);
  // Compared before mode_ is overwritten below; otherwise a change between modes of equal size
  // would go unnoticed.
  const bool whole = invalid_ || mode != mode_ || shown_.width != geometry.width_pixels ||
                     shown_.height != geometry.height_pixels;
  mode_ = mode;
  invalid_ = false;

  const std::uint8_t* text = &machine.memory.bytes[machine::kTextScreen];
  const bool show_cursor = !graphics && cursor_visible &&
                           machine.video.CursorRow() < machine::kTextRows &&
                           machine.video.CursorColumn() < machine::kTextColumns;
  // A cursor not shown is kept as -1, so that appearing and disappearing count as moves too.
  const int cursor_row = show_cursor ? machine.video.CursorRow() : -1;
  const int cursor_column = show_cursor ? machine.video.CursorColumn() : -1;

  if (whole) {
    machine::RenderRows(machine, shown_, 0, geometry.height_pixels - 1, show_cursor);
    if (graphics) KeepPlanes(machine);
    update_.whole = true;
    for (int row = 0; row < shown_.height; ++row) {
      update_.spans.push_back({row, 0, shown_.width - 1});
    }
  } else if (graphics && !machine.ega.palette_dirty) {
    if (machine.ega.dirty_rows.any()) {
      // The frame the rows are converted into has the mode's size.
      if (scratch_.width != shown_.width || scratch_.height != shown_.height) {
        machine::RenderRows(machine, scratch_, 0, -1);
      }
      CollectPlaneRows(machine);
    }
  } else {
    rows_to_check_.assign(static_cast<std::size_t>(shown_.height), false);
    // A new palette can recolour pixels whose plane bytes are unchanged, so comparing bytes is not
    // enough and every row is converted again.
    if (graphics) {
      MarkRows(0, shown_.height - 1);  // the palette changed
    } else {
      // The text screen is compared whole: 4000 bytes cost less than
      // trusting every writer of the screen memory to mark it.
      constexpr int kRowBytes = machine::kTextColumns * 2;
      for (int cell_row = 0; cell_row < machine::kTextRows; ++cell_row) {
        const std::size_t at = static_cast<std::size_t>(cell_row) * kRowBytes;
        if (std::memcmp(text + at, text_.data() + at, kRowBytes) != 0) {
          MarkRows(cell_row * kTextCellHeight, cell_row * kTextCellHeight + kTextCellHeight - 1);
        }
      }
      if (cursor_row != cursor_row_ || cursor_column != cursor_column_) {
        // The old place must be redrawn as well, to remove the cursor there. From text row 3 to
        // row 5, pixel rows 62 to 63 and 94 to 95 are marked.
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
      while (last + 1 < shown_.height && rows_to_check_[static_cast<std::size_t>(last) + 1]) ++last;
      machine::RenderRows(machine, scratch_, first, last, show_cursor);
      for (int row = first; row <= last; ++row) CompareSpan(row, 0, shown_.width - 1);
      first = last + 1;
    }
    // These rows were drawn without updating the kept planes. With old bytes left there, a byte
    // that later returned to its old value would seem unchanged and stay wrong on the screen.
    if (graphics) KeepPlanes(machine);
  }

  std::memcpy(text_.data(), text, text_.size());
  cursor_row_ = cursor_row;
  cursor_column_ = cursor_column;
  // The marks are cleared only once the changes are in shown_, since the branches above depend on
  // them; the next call sees just what is written after this one.
  machine.ega.dirty_rows.reset();
  machine.ega.palette_dirty = false;
  machine.text_dirty = false;
  return update_;
}

}  // namespace kv::host
