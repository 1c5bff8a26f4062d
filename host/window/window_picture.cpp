// SPDX-License-Identifier: Apache-2.0
#include "host/window/window_picture.h"

#include <algorithm>
#include <cstring>

#include "host/options.h"

namespace kv::host::window {

namespace {

constexpr int kLogicalWidth = 640;
constexpr int kLogicalHeight = 480;
// Pixels drawn again for nothing that joining two rectangles is worth.
constexpr long long kJoinSlack = 64;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The first of the `to` cells that shows source cell i of `from` (i may be
// `from`, giving `to`): ceil(i × to / from).
int FirstShowing(int i, int from, int to) {
  return static_cast<int>((static_cast<long long>(i) * to + from - 1) / from);
}

// Whether a rectangle drawn right below another is better sent joined to
// it: the joined one may hold no more pixels that neither holds than the
// lower one has, and a few.
bool WorthJoining(const PixelRect& upper, const PixelRect& lower) {
  if (upper.y + upper.height != lower.y) return false;
  const long long left = std::min(upper.x, lower.x);
  const long long right = std::max(upper.x + upper.width, lower.x + lower.width);
  const long long lower_area = static_cast<long long>(lower.width) * lower.height;
  const long long waste = (right - left) * (upper.height + lower.height) -
                          static_cast<long long>(upper.width) * upper.height - lower_area;
  return waste <= lower_area + kJoinSlack;
}

}  // namespace

PixelRect PictureArea(int window_width, int window_height) {
  PixelRect area;
  area.width = std::min(window_width, window_height * 4 / 3);
  area.height = area.width * 3 / 4;
  area.x = (window_width - area.width) / 2;
  area.y = (window_height - area.height) / 2;
  return area;
}

int DefaultScale(int usable_width, int usable_height) {
  int scale = 1;
  while (scale < kMaxScale && (scale + 1) * kLogicalWidth * 10 <= usable_width * 9 &&
         (scale + 1) * kLogicalHeight * 10 <= usable_height * 9) {
    ++scale;
  }
  return scale;
}

void ScaledPicture::SetTarget(std::uint32_t* pixels, int width, int height, int pitch_pixels) {
  pixels_ = pixels;
  width_ = width;
  height_ = height;
  pitch_ = pitch_pixels;
  frame_width_ = 0;
  frame_height_ = 0;
}

void ScaledPicture::Layout(int frame_width, int frame_height) {
  frame_width_ = frame_width;
  frame_height_ = frame_height;
  area_ = PictureArea(width_, height_);
  first_row_.resize(static_cast<std::size_t>(frame_height) + 1);
  for (int r = 0; r <= frame_height; ++r)
    first_row_[r] = FirstShowing(r, frame_height, area_.height);
  first_column_.resize(static_cast<std::size_t>(frame_width) + 1);
  for (int c = 0; c <= frame_width; ++c) {
    first_column_[c] = FirstShowing(c, frame_width, area_.width);
  }
  source_column_.resize(static_cast<std::size_t>(area_.width));
  for (int x = 0; x < area_.width; ++x) {
    source_column_[x] = static_cast<int>(static_cast<long long>(x) * frame_width / area_.width);
  }
}

const std::vector<PixelRect>& ScaledPicture::Draw(const machine::Frame& frame,
                                                  const ScreenUpdate& update) {
  rects_.clear();
  if (!pixels_ || width_ <= 0 || height_ <= 0 || frame.width <= 0 || frame.height <= 0) {
    return rects_;
  }
  const bool whole = update.whole || frame.width != frame_width_ || frame.height != frame_height_;
  if (whole) {
    Layout(frame.width, frame.height);
    for (int y = 0; y < height_; ++y) {
      std::uint32_t* row = pixels_ + static_cast<std::size_t>(y) * pitch_;
      if (y < area_.y || y >= area_.y + area_.height) {
        std::fill(row, row + width_, 0u);
      } else {
        std::fill(row, row + area_.x, 0u);
        std::fill(row + area_.x + area_.width, row + width_, 0u);
      }
    }
  }
  auto draw_span = [&](int row, int first_x, int last_x) -> PixelRect {
    const int x0 = first_column_[first_x];
    const int x1 = first_column_[last_x + 1];
    const int y0 = first_row_[row];
    const int y1 = first_row_[row + 1];
    if (x0 >= x1 || y0 >= y1) return {};
    const std::uint32_t* source = frame.pixels.data() + static_cast<std::size_t>(row) * frame.width;
    std::uint32_t* first = pixels_ + static_cast<std::size_t>(area_.y + y0) * pitch_ + area_.x;
    for (int x = x0; x < x1; ++x) first[x] = source[source_column_[x]];
    for (int y = y0 + 1; y < y1; ++y) {
      std::memcpy(first + static_cast<std::size_t>(y - y0) * pitch_ + x0, first + x0,
                  static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t));
    }
    return {area_.x + x0, area_.y + y0, x1 - x0, y1 - y0};
  };
  if (whole) {
    for (int row = 0; row < frame.height; ++row) draw_span(row, 0, frame.width - 1);
    rects_.push_back({0, 0, width_, height_});
    return rects_;
  }
  // A span joins a rectangle of the row above that ends right above it,
  // unless the joined rectangle would draw many pixels again for nothing:
  // spans of neighbouring rows about one above the other become one
  // rectangle, while a frame's four sides stay four.
  open_.clear();     // rectangles the row above made or grew; kNone once grown
  touched_.clear();  // those of the current row
  int current_row = -1;
  for (const RowSpan& span : update.spans) {
    const PixelRect drawn = draw_span(span.row, span.first_x, span.last_x);
    if (drawn.width == 0 || drawn.height == 0) continue;
    if (span.row != current_row) {
      open_.swap(touched_);
      touched_.clear();
      current_row = span.row;
    }
    std::size_t target = kNone;
    for (std::size_t& k : open_) {
      if (k != kNone && WorthJoining(rects_[k], drawn)) {
        target = k;
        k = kNone;
        break;
      }
    }
    if (target == kNone) {
      rects_.push_back(drawn);
      target = rects_.size() - 1;
    } else {
      PixelRect& rect = rects_[target];
      const int right = std::max(rect.x + rect.width, drawn.x + drawn.width);
      rect.x = std::min(rect.x, drawn.x);
      rect.width = right - rect.x;
      rect.height += drawn.height;
    }
    touched_.push_back(target);
  }
  return rects_;
}

}  // namespace kv::host::window
