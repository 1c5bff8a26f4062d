// SPDX-License-Identifier: Apache-2.0
#include "host/snapshot.h"

#include <fstream>

#include "common/cp866.h"
#include "machine/frame_png.h"
#include "machine/machine.h"
#include "machine/memory.h"

namespace kv::host {

// Saves the machine's screen as a PNG and, in text mode, as text too. TakeSnapshot writes the
// picture first and returns at its error, so a failed picture is never followed by a text file;
// the text is read from the machine's memory.
std::string TextScreenUtf8(const machine::Machine& machine) {
  std::string text;
  for (int row = 0; row < machine::kTextRows; ++row) {
    std::string line;
    for (int column = 0; column < machine::kTextColumns; ++column) {
      // Two bytes a cell, the character first: row 1, column 2 lies 2 × 82 = 164 bytes past
      // kTextScreen.
      const std::uint32_t cell =
          machine::kTextScreen +
          2 * static_cast<std::uint32_t>(row * machine::kTextColumns + column);
      const std::uint8_t byte = machine.memory.bytes[cell];
      kv::text::AppendUtf8(line, byte == 0 ? U' ' : kv::text::Cp866GlyphUnicode(byte));
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line;
    text += '\n';
  }
  return text;
}

std::string TakeSnapshot(const machine::Machine& machine, const std::filesystem::path& folder,
                         std::string_view name) {
  const std::filesystem::path base = folder / std::string(name);
  std::string error = machine::WritePng(machine::RenderFrame(machine), base.string() + ".png");
  if (!error.empty()) return error;
  if (machine.video.Mode() != machine::VideoMode::Text80x25) return {};
  const std::string text_path = base.string() + ".txt";
  std::ofstream text(text_path, std::ios::binary | std::ios::trunc);
  text << TextScreenUtf8(machine);
  // Closing flushes the buffer, so the test below also catches a write that fails only then.
  text.close();
  if (!text) return text_path + ": cannot write";
  return {};
}

}  // namespace kv::host
