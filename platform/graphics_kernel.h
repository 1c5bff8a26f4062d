// SPDX-License-Identifier: Apache-2.0
// The graphics kernel with its EGA/VGA driver linked in: our own
// implementation of the operations the program uses, drawing straight into
// the adapter's planes. Coordinates are screen pixels, colours 0-15.
#pragma once

#include <cstdint>

#include "machine/video_modes.h"

namespace kv::platform {

inline constexpr std::int16_t kDriverEga = 3;
inline constexpr std::int16_t kModeEga640x200 = 0;
inline constexpr std::int16_t kModeEga640x350 = 1;
inline constexpr std::int16_t kModeVga640x480 = 2;

// The adapter's mode that a graphics mode of the driver sets; any other
// number sets 640 × 350.
constexpr machine::VideoMode VideoModeOf(std::int16_t graphics_mode) {
  switch (graphics_mode) {
    case kModeEga640x200:
      return machine::VideoMode::Graphics640x200;
    case kModeVga640x480:
      return machine::VideoMode::Graphics640x480;
    default:
      return machine::VideoMode::Graphics640x350;
  }
}

// Error codes of graphics result.
inline constexpr std::int16_t kGrOk = 0;
inline constexpr std::int16_t kGrNoInitGraph = -1;
inline constexpr std::int16_t kGrNotDetected = -2;
inline constexpr std::int16_t kGrNoLoadMem = -5;
inline constexpr std::int16_t kGrInvalidMode = -10;

inline constexpr std::uint16_t kWorkBufferBytes = 4096;

// The fill patterns of set fill style.
enum class FillPattern : std::int16_t {
  Empty = 0,
  Solid = 1,
  Line = 2,
  LtSlash = 3,
  Slash = 4,
  BkSlash = 5,
  LtBkSlash = 6,
  Hatch = 7,
  XHatch = 8,
  Interleave = 9,
  WideDot = 10,
  CloseDot = 11,
  User = 12,
};

struct TextSettings {
  std::int16_t font = 0;
  std::int16_t direction = 0;
  std::int16_t char_size = 1;
  std::int16_t horizontal = 0;  // 0 left, 1 centre, 2 right
  std::int16_t vertical = 2;    // 0 bottom, 1 centre, 2 top
};

// The kernel's memory hooks: the program supplies them, so the work buffer
// comes from the program's own allocator. Request returns the host address
// of the block or nullptr.
using MemRequestHook = void* (*)(std::uint16_t bytes);
using MemReleaseHook = void (*)(void* block, std::uint16_t bytes);
void SetGraphicsMemoryHooks(MemRequestHook request, MemReleaseHook release);

// Register the linked driver: 0 or more, or a negative error code.
std::int16_t RegisterLinkedDriver();
// Initialise: takes the 4096-byte work buffer through the request hook
// (refused: result -5, nothing changes), sets the mode, default palette,
// viewport the whole screen, colour and fill colour 15, pattern solid,
// font 0 size 1 horizontal, justification (0, 2). Driver other than 3 or
// mode outside 0-2: result -10 (graphics not touched).
void InitGraph(std::int16_t* driver, std::int16_t* mode, const char* path);
// The result of the last operation that set one; reading clears it to 0.
std::int16_t GraphResult();
// Back to text mode and the work buffer returned through the release hook.
void CloseGraph();
// Back to text mode, graphics state kept.
void RestoreCrtMode();

std::int16_t GetMaxX();
std::int16_t GetMaxY();
std::int16_t GetMaxColour();
std::int16_t GetColour();
void SetColour(std::int16_t colour);
void SetFillStyle(FillPattern pattern, std::int16_t colour);

// Filled, no outline, in the fill style; corners in any order.
void Bar(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);
// Outline in the current colour.
void Rectangle(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);
// Interior in the fill style, outline in the current colour.
void FillEllipse(std::int16_t x, std::int16_t y, std::int16_t x_radius, std::int16_t y_radius);
void PutPixel(std::int16_t x, std::int16_t y, std::int16_t colour);
std::int16_t GetPixel(std::int16_t x, std::int16_t y);

// 6 + 4 × ceil(w / 8) × h, w and h the rectangle's width and height.
std::uint16_t ImageSize(std::int16_t left, std::int16_t top, std::int16_t right,
                        std::int16_t bottom);
// Copies the rectangle into an image blob (width-1, height-1, then rows of
// plane 3, 2, 1, 0 strips).
void GetImage(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
              void* blob);
// Draws a blob with its top left at (x, y), operation 0 copy (1 XOR, 2 OR,
// 3 AND, 4 NOT): nothing at all when it would cross the right edge or x or
// y is negative; rows below the screen are cut.
void PutImage(std::int16_t x, std::int16_t y, const void* blob, std::int16_t operation);

// Count byte, then 16 signed colours: sets min(count, 16) entries; a
// negative value leaves its entry.
void SetAllPalette(const void* palette17);
void ClearViewport();

TextSettings GetTextSettings();
void SetTextStyle(std::int16_t font, std::int16_t direction, std::int16_t char_size);
void SetTextJustify(std::int16_t horizontal, std::int16_t vertical);
// The 8 × 8 default font (code page 866) at 8 × size pixels a character.
void OutTextXY(std::int16_t x, std::int16_t y, const char* text);
std::int16_t TextHeight(const char* text);
std::int16_t TextWidth(const char* text);

// The kernel's text for an error code, e.g. -5 "Not enough memory to load
// driver".
const char* GraphErrorMessage(std::int16_t code);

// Forgets all kernel state (tests).
void ResetGraphicsKernel();

}  // namespace kv::platform
