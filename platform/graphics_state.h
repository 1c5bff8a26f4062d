// SPDX-License-Identifier: Apache-2.0
// The graphics kernel's own state and the plane-level drawing that its
// operations share. Internal to the kernel's files in platform/.
#pragma once

#include <array>
#include <cstdint>

#include "machine/ega_adapter.h"
#include "machine/machine.h"
#include "platform/graphics_kernel.h"

namespace kv::platform::graphics {

inline constexpr int kScreenWidth = 640;
inline constexpr std::int16_t kMaxColour = 15;

// Result codes that only the kernel itself sets.
inline constexpr std::int16_t kGrFontNotFound = -8;
inline constexpr std::int16_t kGrError = -11;
inline constexpr std::int16_t kGrInvalidFontNum = -14;

// Rows of each fill pattern, top to bottom, leftmost pixel in bit 7; a
// pattern stands still on the screen: row y % 8, bit x % 8.
using PatternRows = std::array<std::uint8_t, 8>;
PatternRows PatternOf(FillPattern pattern);

struct KernelState {
  bool initialised = false;  // InitGraph succeeded and CloseGraph has not followed
  std::int16_t mode = kModeEga640x350;
  std::int16_t result = kGrOk;
  std::int16_t colour = kMaxColour;
  FillPattern fill_pattern = FillPattern::Solid;
  std::int16_t fill_colour = kMaxColour;
  TextSettings text{};
  std::int16_t font_asked = 0;  // the last font asked for, named by the font errors

  MemRequestHook request = nullptr;
  MemReleaseHook release = nullptr;
  void* work_buffer = nullptr;
  MemReleaseHook work_buffer_release = nullptr;  // the hook paired with the request that gave it
};

// Inline, like the accessors below: every pixel drawn asks for them.
inline KernelState kernel_state;
inline KernelState& State() {
  return kernel_state;
}

// Pixel rows of a mode's screen: 200, 350 or 480.
inline constexpr int kModeRows[] = {200, 350, 480};  // modes 0, 1, 2
inline int ScreenHeight() {
  const auto mode = static_cast<std::uint16_t>(kernel_state.mode);
  return mode <= kModeVga640x480 ? kModeRows[mode] : 350;
}

// True when graphics are initialised; otherwise the result becomes -1 and
// the caller draws nothing.
inline bool RequireGraphics() {
  if (kernel_state.initialised) return true;
  kernel_state.result = kGrNoInitGraph;
  return false;
}

// The planes of the bound machine's adapter.
inline machine::EgaAdapter& Adapter() {
  return machine::Bound().ega;
}

// Plane-level drawing on the screen of the current mode, clipped to it.
// Colours use their low four bits, one per plane.
void PlotPixel(int x, int y, int colour);
// Columns x0..x1 of row y: pixels whose pattern bit is set take the
// colour, the others colour 0.
void FillSpan(int y, int x0, int x1, int colour, std::uint8_t pattern_row);

}  // namespace kv::platform::graphics
