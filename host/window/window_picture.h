// SPDX-License-Identifier: Apache-2.0
// The PC's screen scaled into the window: always 4:3, so 640 × 200 and
// 640 × 350 are stretched as the monitor did, in the largest such area of
// the window, centred, black around it. Each window pixel shows the frame
// pixel it falls on (nearest neighbour): window row y of an area h high
// shows frame row y × frame height / h, and likewise for columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/screen_changes.h"
#include "machine/frame.h"

namespace kv::host::window {

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The largest 4:3 area of a window, centred.
PixelRect PictureArea(int window_width, int window_height);

// The largest whole multiple of 640 × 480 that fits in nine tenths of the
// usable part of the display, 1 to kMaxScale.
int DefaultScale(int usable_width, int usable_height);

class ScaledPicture {
 public:
  // Where to draw: 0x00RRGGBB pixels, pitch_pixels apart from row to row.
  // The next Draw must be given a whole update.
  void SetTarget(std::uint32_t* pixels, int width, int height, int pitch_pixels);

  // Draws what the update names, scaled, and returns the window's
  // rectangles that changed; a whole update also blacks the border and
  // names the whole window.
  const std::vector<PixelRect>& Draw(const machine::Frame& frame, const ScreenUpdate& update);

 private:
  void Layout(int frame_width, int frame_height);

  std::uint32_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int pitch_ = 0;
  PixelRect area_;
  int frame_width_ = 0;
  int frame_height_ = 0;
  // first_row_[r]: the first window row (within the area) that shows frame
  // row r; first_row_[height] is the area's height. Likewise columns.
  std::vector<int> first_row_;
  std::vector<int> first_column_;
  std::vector<int> source_column_;  // frame column of each area column
  std::vector<PixelRect> rects_;
  // Draw's bookkeeping: indexes into rects_.
  std::vector<std::size_t> open_;
  std::vector<std::size_t> touched_;
};

}  // namespace kv::host::window
