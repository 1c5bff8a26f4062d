// SPDX-License-Identifier: Apache-2.0
// A frame kept as a picture file: what the host's snapshots and screenshots
// and kvaltool's previews write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "machine/frame.h"

namespace kv::machine {

// The frame as an 8-bit RGB PNG file's bytes; nullopt for a frame without
// pixels.
std::optional<std::vector<std::uint8_t>> PngBytes(const Frame& frame);

// The PNG written to the path; "" or why it could not be written.
std::string WritePng(const Frame& frame, const std::filesystem::path& path);

}  // namespace kv::machine
