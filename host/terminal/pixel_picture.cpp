// SPDX-License-Identifier: Apache-2.0
#include "host/terminal/pixel_picture.h"

#include <algorithm>

#include "host/terminal/ansi_sequences.h"

namespace kv::host {

// Draws the machine's frame in a terminal as image tiles and sends only those that changed. Render
// calls Layout when the geometry or the frame's size is new, marks tiles in changed_ (all of them,
// or those the update's spans reach), then makes and appends an image for each marked tile or run.
// Layout's source tables map picture pixels to frame pixels; MarkChanged goes the other way and
// must round to match them.
void PixelPicture::SetGeometry(int columns, int rows, int cell_width, int cell_height) {
  columns_ = std::max(columns, 1);
  // Layout keeps the last row free of the picture, so a single row would leave it no height.
  rows_ = std::max(rows, 2);
  cell_width_ = std::max(cell_width, 1);
  cell_height_ = std::max(cell_height, 1);
  frame_width_ = 0;  // laid out anew at the next Render
}

void PixelPicture::Layout(const machine::Frame& frame) {
  frame_width_ = frame.width;
  frame_height_ = frame.height;
  const int usable_width = columns_ * cell_width_;
  const int usable_height = (rows_ - 1) * cell_height_;
  // The largest 4:3 picture that fits: 80 × 24 cells of 10 × 20 leave 800 × 460 pixels; 460 × 4 /
  // 3 = 613 is under 800, so the picture is 613 × 459.
  width_ = std::max(1, std::min(usable_width, usable_height * 4 / 3));
  height_ = std::max(1, width_ * 3 / 4);
  // Rounded down to whole cells, because tiles are placed by moving the cursor.
  left_ = (usable_width - width_) / 2 / cell_width_;
  top_ = (usable_height - height_) / 2 / cell_height_;
  // Rounded up: the last tile across or down may be cut short by the picture's edge.
  tiles_across_ = (width_ + kTileColumns * cell_width_ - 1) / (kTileColumns * cell_width_);
  tiles_down_ = (height_ + cell_height_ - 1) / cell_height_;
  changed_.assign(static_cast<std::size_t>(tiles_across_) * tiles_down_, 0);
  source_column_.resize(static_cast<std::size_t>(width_));
  for (int x = 0; x < width_; ++x) {
    source_column_[x] = static_cast<int>(static_cast<long long>(x) * frame.width / width_);
  }
  source_row_.resize(static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    source_row_[y] = static_cast<int>(static_cast<long long>(y) * frame.height / height_);
  }
}

// The first picture pixel that shows frame pixel `source` of `frame_size`,
// along a picture side of `size` (nearest neighbour: pixel p shows p ×
// frame_size / size).
static int FirstShowing(int source, int frame_size, int size) {
  // Rounded up. With 640 frame pixels shown on 320, pixels 3 and 4 both give 2: picture pixel 1
  // shows 2 and pixel 2 shows 4, so frame pixel 3 is shown nowhere.
  return static_cast<int>((static_cast<long long>(source) * size + frame_size - 1) / frame_size);
}

void PixelPicture::MarkChanged(const machine::Frame& frame, const ScreenUpdate& update) {
  const int tile_width = kTileColumns * cell_width_;
  for (const RowSpan& span : update.spans) {
    const int y0 = FirstShowing(span.row, frame.height, height_);
    const int y1 = std::min(FirstShowing(span.row + 1, frame.height, height_), height_);
    const int x0 = FirstShowing(span.first_x, frame.width, width_);
    const int x1 = std::min(FirstShowing(span.last_x + 1, frame.width, width_), width_);
    if (y0 >= y1 || x0 >= x1) continue;  // shown by no pixel of the picture
    // y1 is exclusive: with cells 20 high, y1 = 20 must not reach tile row 1.
    for (int ty = y0 / cell_height_; ty <= (y1 - 1) / cell_height_; ++ty) {
      for (int tx = x0 / tile_width; tx <= (x1 - 1) / tile_width; ++tx) {
        changed_[static_cast<std::size_t>(ty) * tiles_across_ + tx] = 1;
      }
    }
  }
}

void PixelPicture::MakeImage(const machine::Frame& frame, int tile_row, int first, int last) {
  const int tile_width = kTileColumns * cell_width_;
  const int x0 = first * tile_width;
  const int x1 = std::min((last + 1) * tile_width, width_);
  const int y0 = tile_row * cell_height_;
  const int y1 = std::min(y0 + cell_height_, height_);
  image_.width = x1 - x0;
  image_.height = y1 - y0;
  image_.palette.clear();
  image_.pixels.resize(static_cast<std::size_t>(image_.width) * image_.height);
  std::uint8_t* out = image_.pixels.data();
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* row =
        frame.pixels.data() + static_cast<std::size_t>(source_row_[y]) * frame.width;
    std::uint32_t last_colour = 0;
    std::uint8_t last_index = 0;
    bool any = false;
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t colour = row[source_column_[x]];
      // A run of one colour skips the search. `any` forces it for the first pixel, which could be
      // colour 0 like last_colour's start value, with the palette still empty.
      if (!any || colour != last_colour) {
        // The adapter shows 16 colours at most, so the search is short.
        auto found = std::find(image_.palette.begin(), image_.palette.end(), colour);
        if (found == image_.palette.end()) {
          image_.palette.push_back(colour);
          // push_back may move the palette, so the old iterator cannot be used.
          found = image_.palette.end() - 1;
        }
        last_index = static_cast<std::uint8_t>(found - image_.palette.begin());
        last_colour = colour;
        any = true;
      }
      *out++ = last_index;
    }
  }
}

void PixelPicture::Render(const machine::Frame& frame, const ScreenUpdate& update,
                          std::string& out) {
  const bool relaid = frame.width != frame_width_ || frame.height != frame_height_;
  if (relaid) Layout(frame);
  // A new layout marks everything even when the update names a few spans, as tiles sent earlier no
  // longer fit.
  if (update.whole || relaid) {
    std::fill(changed_.begin(), changed_.end(), 1);
    // Black around the picture, the terminal's earlier pictures gone.
    out += ansi::kSgrReset;
    // Completes the sequence kSgrReset opens; black must be set before the clear for the cleared
    // cells to take it.
    out += "48;2;0;0;0m";
    out += ansi::kClearScreen;
    if (protocol_ == ImageProtocol::Kitty) AppendKittyDeleteAll(out);
    if (protocol_ == ImageProtocol::Sixel) out += ansi::kSixelAtCursor;
  } else {
    MarkChanged(frame, update);
  }
  for (int ty = 0; ty < tiles_down_; ++ty) {
    char* row = changed_.data() + static_cast<std::size_t>(ty) * tiles_across_;
    for (int tx = 0; tx < tiles_across_; ++tx) {
      if (!row[tx]) continue;
      // Kitty replaces each tile by its id; a Sixel image may span a run.
      int last = tx;
      if (protocol_ == ImageProtocol::Sixel) {
        while (last + 1 < tiles_across_ && row[last + 1]) ++last;
      }
      MakeImage(frame, ty, tx, last);
      ansi::AppendMoveTo(out, top_ + ty, left_ + tx * kTileColumns);
      if (protocol_ == ImageProtocol::Sixel) {
        AppendSixel(image_, out);
      } else {
        // Ids run from 1, row by row: with 10 tiles across, row 2, tile 3 is 24. A tile keeps its
        // id until the next layout.
        AppendKitty(image_, static_cast<std::uint32_t>(1 + ty * tiles_across_ + tx), out);
      }
      // Unmarked once sent, or the next Render would send it again.
      std::fill(row + tx, row + last + 1, 0);
      tx = last;
    }
  }
}

}  // namespace kv::host
