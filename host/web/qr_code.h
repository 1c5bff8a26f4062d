// SPDX-License-Identifier: Apache-2.0
// A seat's address as a QR code, for the teacher's printed list: a phone or
// a tablet opens the seat by photographing it.
#pragma once

#include <string>

namespace kv::host {

// The text as a QR code (error correction level M, a quiet zone of four
// modules) in an SVG picture of `module_pixels` per module; "" when the
// text is too long for any QR code.
std::string QrCodeSvg(const std::string& text, int module_pixels = 4);

}  // namespace kv::host
