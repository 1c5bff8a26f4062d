// SPDX-License-Identifier: Apache-2.0
// What changed on the PC's screen since a host last showed it. The machine
// marks the plane rows written and palette changes; the text screen and the
// cursor are compared with what was shown. Only the rows so named are
// converted to RGB, and each is narrowed to the pixels that really differ
// from the picture shown, so an unchanged screen costs a host nothing. In a
// graphics mode a marked row is first compared with the planes as shown,
// and only its runs of bytes that differ are converted: a row gives one
// span per such run, so the two sides of a frame drawn round a region are
// two spans, not the row between them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/frame.h"
#include "machine/video_bios.h"

namespace kv::machine {
class Machine;
}

namespace kv::host {

// Pixels [first_x, last_x] of one row of the frame.
struct RowSpan {
  int row = 0;
  int first_x = 0;
  int last_x = 0;
};

struct ScreenUpdate {
  // The frame's size or mode changed, or the host asked for everything:
  // the whole picture is to be shown (spans then cover every row).
  bool whole = false;
  std::vector<RowSpan> spans;  // rows in increasing order, a row's spans left to right
};

class ScreenChanges {
 public:
  // Clears the machine's dirty marks, converts the rows that may have
  // changed and returns what differs from the picture shown before;
  // frame() is then the picture to show. cursor_visible: the text
  // cursor's blink phase (text mode only).
  const ScreenUpdate& Collect(machine::Machine& machine, bool cursor_visible);

  // The next Collect reports the whole picture (a host lost what it showed).
  void Invalidate() { invalid_ = true; }

  const machine::Frame& frame() const { return shown_; }
  machine::VideoMode mode() const { return mode_; }

 private:
  void MarkRows(int first, int last);
  void CollectPlaneRows(const machine::Machine& machine);
  // Compares pixels [first_x, last_x] of the row converted in scratch_
  // with shown_; what differs is copied into shown_ and named in a span.
  void CompareSpan(int row, int first_x, int last_x);
  void KeepPlanes(const machine::Machine& machine);

  machine::Frame shown_;    // the picture as the host shows it
  machine::Frame scratch_;  // rows converted now, compared with shown_
  machine::VideoMode mode_ = machine::VideoMode::Text80x25;
  std::array<std::uint8_t, machine::kTextColumns * machine::kTextRows * 2> text_{};
  int cursor_row_ = -1;  // where the cursor was drawn; -1: nowhere
  int cursor_column_ = -1;
  std::vector<bool> rows_to_check_;
  // Graphics modes: the planes' bytes of the screen's rows as shown, plane
  // after plane.
  std::vector<std::uint8_t> shown_planes_;
  bool invalid_ = true;
  ScreenUpdate update_;
};

}  // namespace kv::host
