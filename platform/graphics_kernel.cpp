// SPDX-License-Identifier: Apache-2.0
// The graphics kernel's life cycle and settings: driver registration, mode
// set and close, the work buffer through the memory hooks, the result code,
// colours, fill style, palette and the error texts.
#include "platform/graphics_kernel.h"

#include <cstdio>
#include <new>

#include "machine/machine.h"
#include "machine/video_bios.h"
#include "platform/graphics_state.h"

namespace kv::platform {

namespace graphics {

namespace {

// Without hooks of the program's own the buffer comes from the host heap.
void* DefaultRequest(std::uint16_t bytes) {
  return new (std::nothrow) std::uint8_t[bytes];
}
void DefaultRelease(void* block, std::uint16_t /*bytes*/) {
  delete[] static_cast<std::uint8_t*>(block);
}

// The drawing state that every initialisation starts from.
void ResetDrawingState(KernelState& s) {
  s.colour = kMaxColour;
  s.fill_pattern = FillPattern::Solid;
  s.fill_colour = kMaxColour;
  s.text = TextSettings{};
}

// Back to the text screen, unless it is already up: setting the text mode
// clears the screen, and text printed since an earlier restore must stay.
void LeaveGraphicsMode() {
  machine::VideoBios& video = machine::Bound().video;
  if (video.Mode() != machine::VideoMode::Text80x25) {
    video.SetMode(machine::VideoMode::Text80x25);
  }
}

}  // namespace

}  // namespace graphics

using graphics::State;

void SetGraphicsMemoryHooks(MemRequestHook request, MemReleaseHook release) {
  State().request = request;
  State().release = release;
}

// The EGA/VGA driver is linked in, so there is nothing to load.
std::int16_t RegisterLinkedDriver() {
  return 0;
}

void InitGraph(std::int16_t* driver, std::int16_t* mode, const char* /*path*/) {
  graphics::KernelState& s = State();
  // Only the EGA/VGA driver is linked and no driver file can be loaded, so
  // any other driver is refused as a mode that the linked driver lacks,
  // without touching the screen or memory.
  if (driver == nullptr || mode == nullptr || *driver != kDriverEga || *mode < kModeEga640x200 ||
      *mode > kModeVga640x480) {
    s.result = kGrInvalidMode;
    return;
  }
  // A buffer still held from an initialisation without a close is kept,
  // so that no more than one ever exists.
  if (s.work_buffer == nullptr) {
    const MemRequestHook request = s.request ? s.request : graphics::DefaultRequest;
    void* buffer = request(kWorkBufferBytes);
    if (buffer == nullptr) {
      s.result = kGrNoLoadMem;
      return;
    }
    s.work_buffer = buffer;
    s.work_buffer_release = s.request ? s.release : graphics::DefaultRelease;
  }
  s.mode = *mode;
  machine::Bound().video.SetMode(VideoModeOf(s.mode));
  graphics::ResetDrawingState(s);
  s.initialised = true;
  s.result = kGrOk;
}

std::int16_t GraphResult() {
  const std::int16_t result = State().result;
  State().result = kGrOk;
  return result;
}

void CloseGraph() {
  graphics::KernelState& s = State();
  if (!s.initialised && s.work_buffer == nullptr) return;
  if (s.work_buffer != nullptr) {
    if (s.work_buffer_release != nullptr) s.work_buffer_release(s.work_buffer, kWorkBufferBytes);
    s.work_buffer = nullptr;
    s.work_buffer_release = nullptr;
  }
  graphics::LeaveGraphicsMode();
  s.initialised = false;
}

void RestoreCrtMode() {
  graphics::LeaveGraphicsMode();
}

std::int16_t GetMaxX() {
  return graphics::kScreenWidth - 1;
}
std::int16_t GetMaxY() {
  return static_cast<std::int16_t>(graphics::ScreenHeight() - 1);
}
std::int16_t GetMaxColour() {
  return graphics::kMaxColour;
}
std::int16_t GetColour() {
  return State().colour;
}
void SetColour(std::int16_t colour) {
  State().colour = colour;
}

void SetFillStyle(FillPattern pattern, std::int16_t colour) {
  const auto number = static_cast<std::int16_t>(pattern);
  // No user pattern can be defined here, so only the standard set is valid.
  if (number < 0 || number >= static_cast<std::int16_t>(FillPattern::User)) {
    State().result = graphics::kGrError;
    return;
  }
  State().fill_pattern = pattern;
  State().fill_colour = colour;
}

void SetAllPalette(const void* palette17) {
  if (palette17 == nullptr || !graphics::RequireGraphics()) return;
  const auto* bytes = static_cast<const std::uint8_t*>(palette17);
  const int count = bytes[0] > 16 ? 16 : bytes[0];
  machine::EgaAdapter& ega = graphics::Adapter();
  for (int index = 0; index < count; ++index) {
    const auto value = static_cast<std::int8_t>(bytes[1 + index]);
    if (value < 0) continue;
    // The attribute controller's palette registers hold 6-bit colours.
    ega.SetPalette(index, static_cast<std::uint8_t>(value & 0x3F));
  }
}

void ClearViewport() {
  if (!graphics::RequireGraphics()) return;
  const int height = graphics::ScreenHeight();
  for (int y = 0; y < height; ++y) graphics::FillSpan(y, 0, graphics::kScreenWidth - 1, 0, 0);
}

const char* GraphErrorMessage(std::int16_t code) {
  static constexpr const char* kFontNames[] = {"TRIP.CHR", "LITT.CHR", "SANS.CHR", "GOTH.CHR",
                                               "SCRI.CHR", "SIMP.CHR", "TSCR.CHR", "LCOM.CHR",
                                               "EURO.CHR", "BOLD.CHR"};
  static char formatted[64] = {};
  const std::int16_t font = State().font_asked;
  const char* font_name = font >= 1 && font <= 10 ? kFontNames[font - 1] : "";
  switch (code) {
    case 0:
      return "No error";
    case -1:
      return "(BGI) graphics not installed";
    case -2:
      return "Graphics hardware not detected";
    case -3:
      return "Device driver file not found (EGAVGA.BGI)";
    case -4:
      return "Invalid device driver file (EGAVGA.BGI)";
    case -5:
      return "Not enough memory to load driver";
    case -6:
      return "Out of memory in scan fill";
    case -7:
      return "Out of memory in flood fill";
    case -8:
      std::snprintf(formatted, sizeof formatted, "Font file not found (%s)", font_name);
      return formatted;
    case -9:
      return "Not enough memory to load font";
    case -10:
      return "Invalid graphics mode for selected driver";
    case -11:
      return "Graphics error";
    case -12:
      return "Graphics I/O error";
    case -13:
      std::snprintf(formatted, sizeof formatted, "Invalid font file (%s)", font_name);
      return formatted;
    case -14:
      return "Invalid font number";
    case -16:
      return "Invalid Printer Initialize";
    case -17:
      return "Printer Module Not Linked";
    case -18:
      return "Invalid File Version Number";
    default:
      std::snprintf(formatted, sizeof formatted, "Graphics error (%u)",
                    static_cast<unsigned>(static_cast<std::uint16_t>(code)));
      return formatted;
  }
}

void ResetGraphicsKernel() {
  graphics::KernelState& s = State();
  // A buffer from the host heap goes back to it; one from the program's
  // pool is forgotten with the pool, which is laid out anew.
  if (s.work_buffer != nullptr && s.work_buffer_release == graphics::DefaultRelease) {
    graphics::DefaultRelease(s.work_buffer, kWorkBufferBytes);
  }
  s = graphics::KernelState{};
}

}  // namespace kv::platform
