// SPDX-License-Identifier: Apache-2.0
// The PC's graphics screen as real pixels in a terminal that takes
// pictures (Sixel or the kitty protocol). The picture is scaled to 4:3 into
// the terminal's pixels above its last row (a picture that reached the
// last row could scroll the screen), centred on whole cells, each terminal
// pixel showing the PC pixel it falls on. It is sent in tiles of eight
// cells by one row, so a change costs only the tiles it touches: the
// answer frame's moving dashes re-send the few tiles along its edges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/screen_changes.h"
#include "host/terminal/terminal_image.h"
#include "machine/frame.h"

namespace kv::host {

enum class ImageProtocol { Sixel, Kitty };

class PixelPicture {
 public:
  static constexpr int kTileColumns = 8;

  // The terminal's cells and their size in pixels.
  void SetGeometry(int columns, int rows, int cell_width, int cell_height);
  void SetProtocol(ImageProtocol protocol) { protocol_ = protocol; }
  ImageProtocol protocol() const { return protocol_; }

  // Appends the tiles the update touches (all of them for a whole update);
  // the terminal's screen is cleared before the first.
  void Render(const machine::Frame& frame, const ScreenUpdate& update, std::string& out);

  // Where the picture stands, in cells, and its size in pixels (tests).
  int left_column() const { return left_; }
  int top_row() const { return top_; }
  int width_pixels() const { return width_; }
  int height_pixels() const { return height_; }

 private:
  void Layout(const machine::Frame& frame);
  void MarkChanged(const machine::Frame& frame, const ScreenUpdate& update);
  // The image of tiles [first, last] of one tile row.
  void MakeImage(const machine::Frame& frame, int tile_row, int first, int last);

  ImageProtocol protocol_ = ImageProtocol::Sixel;
  int columns_ = 80;
  int rows_ = 24;
  int cell_width_ = 8;
  int cell_height_ = 16;
  int frame_width_ = 0;
  int frame_height_ = 0;
  int left_ = 0;  // cells
  int top_ = 0;
  int width_ = 0;  // pixels
  int height_ = 0;
  int tiles_across_ = 0;
  int tiles_down_ = 0;
  std::vector<char> changed_;       // per tile
  std::vector<int> source_column_;  // frame column of each picture column
  std::vector<int> source_row_;     // frame row of each picture row
  TerminalImage image_;
};

}  // namespace kv::host
