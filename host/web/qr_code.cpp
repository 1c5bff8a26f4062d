// SPDX-License-Identifier: Apache-2.0
#include "host/web/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace kv::host {

// Has libqrencode encode the text at the smallest size that holds it (version 0), then draws every
// dark module as a unit square in a single path over a white ground.
std::string QrCodeSvg(const std::string& text, int module_pixels) {
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
  if (!code) return "";
  constexpr int kQuietModules = 4;
  // The viewBox counts modules, so module_pixels changes only the outer size: a code 25 modules
  // wide gives 33 with its margins, or 132 pixels at 4 per module.
  const int modules = code->width + 2 * kQuietModules;
  const std::string size = std::to_string(modules * module_pixels);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + size + "\" height=\"" +
                    size + "\" viewBox=\"0 0 " + std::to_string(modules) + " " +
                    std::to_string(modules) +
                    "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" "
                    "fill=\"#fff\"/><path fill=\"#000\" d=\"";
  // Bit 0 of each module's byte is its colour: 1 dark.
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      if ((code->data[y * code->width + x] & 1) == 0) continue;
      svg += "M" + std::to_string(x + kQuietModules) + " " + std::to_string(y + kQuietModules) +
             "h1v1h-1z";
    }
  }
  return svg + "\"/></svg>\n";
}

}  // namespace kv::host
