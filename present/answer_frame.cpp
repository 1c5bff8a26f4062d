// SPDX-License-Identifier: Apache-2.0
#include "present/answer_frame.h"

#include <algorithm>

#include "platform/graphics_kernel.h"
#include "platform/keyboard.h"
#include "present/task_clock.h"

namespace kv::program {

namespace {

constexpr int kDashPixels = 8;     // lit pixels, then as many in colour 0
constexpr int kPeriodPixels = 16;  // one sweep moves the pattern by this much
constexpr std::int16_t kCopy = 0;

// One edge strip as far as it lies on the screen: a column (one pixel wide)
// or a row (one pixel high).
struct Strip {
  bool present = false;
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t right = 0;
  std::int16_t bottom = 0;
  std::uint16_t bytes = 0;  // its image blob, in the kernel's image size
};

Strip ColumnStrip(int column, int from_row, int to_row, int max_x, int max_y) {
  Strip strip;
  const int top = std::max(std::min(from_row, to_row), 0);
  const int bottom = std::min(std::max(from_row, to_row), max_y);
  if (column < 0 || column > max_x || top > bottom) return strip;
  strip = {true,
           static_cast<std::int16_t>(column),
           static_cast<std::int16_t>(top),
           static_cast<std::int16_t>(column),
           static_cast<std::int16_t>(bottom),
           0};
  strip.bytes = platform::ImageSize(0, 0, 0, static_cast<std::int16_t>(bottom - top));
  return strip;
}

Strip RowStrip(int row, int from_column, int to_column, int max_x, int max_y) {
  Strip strip;
  const int left = std::max(std::min(from_column, to_column), 0);
  const int right = std::min(std::max(from_column, to_column), max_x);
  if (row < 0 || row > max_y || left > right) return strip;
  strip = {true,
           static_cast<std::int16_t>(left),
           static_cast<std::int16_t>(row),
           static_cast<std::int16_t>(right),
           static_cast<std::int16_t>(row),
           0};
  strip.bytes = platform::ImageSize(0, 0, static_cast<std::int16_t>(right - left), 0);
  return strip;
}

// Left column, right column, top row, bottom row, in the buffer's order.
// For a rectangle on the screen they are its whole edges; every pixel that
// the frame can light lies in one of them.
struct Edges {
  Strip strips[4];
  std::uint32_t TotalBytes() const {
    std::uint32_t total = 0;
    for (const Strip& strip : strips) total += strip.bytes;
    return total;
  }
};

Edges EdgesOf(const ChoiceRect& rect) {
  const int max_x = platform::GetMaxX();
  const int max_y = platform::GetMaxY();
  const auto right = static_cast<std::int16_t>(rect.X + rect.Width);
  const auto bottom = static_cast<std::int16_t>(rect.Y + rect.Height);
  Edges edges;
  edges.strips[0] = ColumnStrip(rect.X, rect.Y, bottom, max_x, max_y);
  edges.strips[1] = ColumnStrip(right, rect.Y, bottom, max_x, max_y);
  edges.strips[2] = RowStrip(rect.Y, rect.X, right, max_x, max_y);
  edges.strips[3] = RowStrip(bottom, rect.X, right, max_x, max_y);
  return edges;
}

// One sweep: the dash pattern moves one period clockwise, a pixel a step;
// the bottom edge mirrors the top, the left edge the right. Loop variables
// are wider than 16 bits so that no edge near the coordinate limit wraps.
void Sweep(const ChoiceRect& rect, std::int16_t colour) {
  const int x = rect.X;
  const int y = rect.Y;
  const int right = static_cast<std::int16_t>(rect.X + rect.Width);
  const int bottom = static_cast<std::int16_t>(rect.Y + rect.Height);
  auto put = [](int px, int py, std::int16_t c) {
    platform::PutPixel(static_cast<std::int16_t>(px), static_cast<std::int16_t>(py), c);
  };
  for (int i = 0; i < kPeriodPixels; ++i) {
    for (int px = x + i; px <= right; px += kPeriodPixels) {
      put(px, y, colour);
      put(x + right - px, bottom, colour);
      if (px - kDashPixels >= x) {
        put(px - kDashPixels, y, 0);
        put(x + right - px + kDashPixels, bottom, 0);
      }
    }
    for (int py = y + i; py <= bottom; py += kPeriodPixels) {
      put(right, py, colour);
      put(x, y + bottom - py, colour);
      if (py - kDashPixels >= y) {
        put(right, py - kDashPixels, 0);
        put(x, y + bottom - py + kDashPixels, 0);
      }
    }
  }
}

}  // namespace

void FrameEdges(const ChoiceRect& rect, std::int16_t code) {
  if (code != EdgesSave && code != EdgesRestore) return;
  const Edges edges = EdgesOf(rect);
  if (code == EdgesSave) {
    FrameEdgesSave = AllocParagraphs(edges.TotalBytes());
    if (IsNoBlock(FrameEdgesSave)) return;
    std::uint8_t* place = platform::HostPointer(FrameEdgesSave);
    for (const Strip& strip : edges.strips) {
      if (!strip.present) continue;
      platform::GetImage(strip.left, strip.top, strip.right, strip.bottom, place);
      place += strip.bytes;
    }
    return;
  }
  if (IsNoBlock(FrameEdgesSave)) return;
  // Corners are put back twice, both times with what was there before the
  // frame, since every strip was saved before the first pixel was drawn.
  const std::uint8_t* place = platform::HostPointer(FrameEdgesSave);
  for (const Strip& strip : edges.strips) {
    if (!strip.present) continue;
    platform::PutImage(strip.left, strip.top, place, kCopy);
    place += strip.bytes;
  }
  ReleaseBlock(FrameEdgesSave);
}

std::int16_t RunAnswerFrame(const ChoiceRect& rect) {
  const ChoiceRect frame = rect;
  FrameEdges(frame, EdgesSave);
  std::int16_t colour = 1;
  std::int16_t timed_out = 0;
  // A key or the end of the time is noticed between sweeps only.
  for (;;) {
    if (platform::KeyReady()) break;
    timed_out = TaskClockTick();
    if (timed_out != 0) break;
    Sweep(frame, colour);
    colour = static_cast<std::int16_t>(colour % platform::GetMaxColour() + 1);
  }
  FrameEdges(frame, EdgesRestore);
  if (timed_out != 0) return -1;
  return static_cast<std::int16_t>(platform::ReadKey());
}

void ResetAnswerFrame() {
  FrameEdgesSave = NoBlock;
}

}  // namespace kv::program
