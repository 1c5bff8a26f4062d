// SPDX-License-Identifier: Apache-2.0
// A picture for a terminal that shows pixels: indexes into a palette of
// 0x00RRGGBB colours, and its encodings in the two ways terminals take
// pictures. Each is drawn with its top left corner at the cursor's cell.
//
// Sixel (DEC's, as the VT340 has it): a device control string of six-pixel
// bands, a colour register per palette entry, runs repeated with `!`; the
// background is left as it was where no pixel is set, and every pixel of
// the picture is set. The kitty graphics protocol: raw RGB in base64 in
// chunks of 4096 bytes, the image named by its id (sending an id again
// replaces the image and its placement), the cursor not moved and no
// reply asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::host {

struct TerminalImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> palette;  // at most 256 colours
  std::vector<std::uint8_t> pixels;    // width × height palette indexes, row by row
};

void AppendSixel(const TerminalImage& image, std::string& out);
void AppendKitty(const TerminalImage& image, std::uint32_t id, std::string& out);
// Removes every image the kitty protocol has placed.
void AppendKittyDeleteAll(std::string& out);

}  // namespace kv::host
