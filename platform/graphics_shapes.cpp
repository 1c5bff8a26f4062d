// SPDX-License-Identifier: Apache-2.0
// Pixels and filled shapes: put and get pixel, bar, rectangle and filled
// ellipse, all clipped to the screen.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/graphics_kernel.h"
#include "platform/graphics_state.h"

namespace kv::platform {

namespace {

using graphics::State;

// Half-width of the ellipse's row y (|y| <= ry): the largest x whose pixel
// centre lies inside the ellipse with radii rx + 1/2 and ry + 1/2, so that
// both the rows ±ry and the columns ±rx belong to it. Rows beyond ry: -1.
int HalfWidth(int y, int rx, int ry) {
  if (y < -ry || y > ry) return -1;
  using Wide = __int128;  // (2r + 1)^4 overflows 64 bits for the int16 radii
  const Wide a = 2 * Wide{rx} + 1;
  const Wide b = 2 * Wide{ry} + 1;
  const auto inside = [&](Wide x) {
    return (2 * x) * (2 * x) * b * b + Wide{2 * y} * (2 * y) * a * a <= a * a * b * b;
  };
  const double ratio = 2.0 * y / static_cast<double>(b);
  int x = static_cast<int>((rx + 0.5) * std::sqrt(std::max(0.0, 1.0 - ratio * ratio)));
  x = std::min(x, rx);
  while (x < rx && inside(x + 1)) ++x;
  while (x > 0 && !inside(x)) --x;
  return x;
}

}  // namespace

void PutPixel(std::int16_t x, std::int16_t y, std::int16_t colour) {
  if (!graphics::RequireGraphics()) return;
  graphics::PlotPixel(x, y, colour);
}

std::int16_t GetPixel(std::int16_t x, std::int16_t y) {
  if (!graphics::RequireGraphics()) return 0;
  if (x < 0 || x >= graphics::kScreenWidth || y < 0 || y >= graphics::ScreenHeight()) return 0;
  return graphics::Adapter().PixelIndex(x, y);
}

void Bar(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
  if (!graphics::RequireGraphics()) return;
  const graphics::PatternRows pattern = graphics::PatternOf(State().fill_pattern);
  const int y0 = std::max<int>(std::min(top, bottom), 0);
  const int y1 = std::min<int>(std::max(top, bottom), graphics::ScreenHeight() - 1);
  for (int y = y0; y <= y1; ++y) {
    graphics::FillSpan(y, std::min(left, right), std::max(left, right), State().fill_colour,
                       pattern[y % 8]);
  }
}

void Rectangle(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
  if (!graphics::RequireGraphics()) return;
  const int x0 = std::min(left, right);
  const int x1 = std::max(left, right);
  const int y0 = std::min(top, bottom);
  const int y1 = std::max(top, bottom);
  const int colour = State().colour;
  graphics::FillSpan(y0, x0, x1, colour, 0xFF);
  graphics::FillSpan(y1, x0, x1, colour, 0xFF);
  const int from = std::max(y0 + 1, 0);
  const int to = std::min(y1 - 1, graphics::ScreenHeight() - 1);
  for (int y = from; y <= to; ++y) {
    graphics::PlotPixel(x0, y, colour);
    graphics::PlotPixel(x1, y, colour);
  }
}

// Row by row: a pixel of the ellipse belongs to the outline when one of its
// four neighbours lies outside, which gives a closed 1-pixel outline that
// is symmetric in both axes; the pixels inside it take the fill style.
void FillEllipse(std::int16_t x, std::int16_t y, std::int16_t x_radius, std::int16_t y_radius) {
  if (!graphics::RequireGraphics()) return;
  const int rx = std::abs(int{x_radius});
  const int ry = std::abs(int{y_radius});
  const graphics::PatternRows pattern = graphics::PatternOf(State().fill_pattern);
  const int first = std::max(-ry, -int{y});
  const int last = std::min(ry, graphics::ScreenHeight() - 1 - y);
  for (int dy = first; dy <= last; ++dy) {
    const int half = HalfWidth(dy, rx, ry);
    const int inner = std::min({HalfWidth(dy - 1, rx, ry), HalfWidth(dy + 1, rx, ry), half - 1});
    const int row = y + dy;
    if (inner >= 0) {
      graphics::FillSpan(row, x - inner, x + inner, State().fill_colour, pattern[row % 8]);
    }
    graphics::FillSpan(row, x - half, x - inner - 1, State().colour, 0xFF);
    graphics::FillSpan(row, x + inner + 1, x + half, State().colour, 0xFF);
  }
}

}  // namespace kv::platform
