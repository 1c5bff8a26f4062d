// A frame kept as a picture file: what the host's snapshots and screenshots
// and kvaltool's previews write.
#pragma once

#include <filesystem>
#include <string>

#include "machine/frame.h"

namespace kv::machine {

// An 8-bit RGB PNG of the frame; "" or why it could not be written.
std::string WritePng(const Frame& frame, const std::filesystem::path& path);

}  // namespace kv::machine
