// SPDX-License-Identifier: Apache-2.0
// Build-time generator of the video ROM's character tables: reads the PSF
// console fonts (PSF1 or PSF2, gzip-compressed, with a Unicode table) and
// writes a C++ source holding the 8 × 8, 8 × 14 and 8 × 16 tables in code
// page 866. Each byte's glyph is looked up through the font's Unicode table;
// nothing is drawn here. A glyph that no font offers stops the build.
//
//   kv_make_character_rom FONT_FOLDER OUTPUT.cpp

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp866.h"

namespace {

struct PsfFont {
  std::string name;
  int height = 0;
  int width = 0;
  std::vector<std::uint8_t> glyphs;  // bytes_per_row × height per glyph
  int bytes_per_glyph = 0;
  std::map<char32_t, int> glyph_of;  // first glyph that shows a code point
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "kv_make_character_rom: %s\n", message.c_str());
  std::exit(1);
}

std::vector<std::uint8_t> ReadGzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) Fail("cannot open " + path);
  std::vector<std::uint8_t> data;
  std::uint8_t buffer[16384];
  for (;;) {
    const int count = gzread(file, buffer, sizeof buffer);
    if (count < 0) {
      gzclose(file);
      Fail("cannot decompress " + path);
    }
    if (count == 0) break;
    data.insert(data.end(), buffer, buffer + count);
  }
  gzclose(file);
  return data;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8 | std::uint32_t{d[at + 2]} << 16 |
         std::uint32_t{d[at + 3]} << 24;
}

void AddMapping(PsfFont& font, char32_t code_point, int glyph) {
  font.glyph_of.emplace(code_point, glyph);  // keeps the first glyph named
}

// PSF1: 2-byte magic 36 04, mode (bit 0: 512 glyphs, bit 1: Unicode table),
// glyph height; 8 pixels wide. The table lists, per glyph, 16-bit code
// points ended by 0xFFFF; 0xFFFE starts sequences, which are skipped.
void ParsePsf1(PsfFont& font, const std::vector<std::uint8_t>& d) {
  if (d.size() < 4) Fail(font.name + ": truncated header");
  const std::uint8_t mode = d[2];
  const int count = (mode & 0x01) ? 512 : 256;
  font.width = 8;
  font.height = d[3];
  font.bytes_per_glyph = font.height;
  const std::size_t glyph_bytes = std::size_t(count) * font.bytes_per_glyph;
  if (d.size() < 4 + glyph_bytes) Fail(font.name + ": truncated glyphs");
  font.glyphs.assign(d.begin() + 4, d.begin() + 4 + glyph_bytes);
  if (!(mode & 0x02)) Fail(font.name + ": no Unicode table");
  std::size_t at = 4 + glyph_bytes;
  for (int glyph = 0; glyph < count; ++glyph) {
    bool in_sequence = false;
    for (;;) {
      if (at + 2 > d.size()) Fail(font.name + ": truncated Unicode table");
      const std::uint16_t value = static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
      at += 2;
      if (value == 0xFFFF) break;
      if (value == 0xFFFE) {
        in_sequence = true;
        continue;
      }
      if (!in_sequence) AddMapping(font, value, glyph);
    }
  }
}

// PSF2: 32-byte header (magic 72 B5 4A 86, version, header size, flags with
// bit 0 the Unicode table, glyph count, bytes per glyph, height, width).
// The table lists, per glyph, UTF-8 characters ended by 0xFF; 0xFE starts
// sequences, which are skipped.
void ParsePsf2(PsfFont& font, const std::vector<std::uint8_t>& d) {
  if (d.size() < 32) Fail(font.name + ": truncated header");
  const std::uint32_t header_size = Le32(d, 8);
  const std::uint32_t flags = Le32(d, 12);
  const std::uint32_t count = Le32(d, 16);
  const std::uint32_t bytes_per_glyph = Le32(d, 20);
  font.height = static_cast<int>(Le32(d, 24));
  font.width = static_cast<int>(Le32(d, 28));
  font.bytes_per_glyph = static_cast<int>(bytes_per_glyph);
  if (count > 65536 || bytes_per_glyph > 4096) Fail(font.name + ": implausible header");
  const std::size_t glyph_bytes = std::size_t(count) * bytes_per_glyph;
  if (d.size() < header_size + glyph_bytes) Fail(font.name + ": truncated glyphs");
  font.glyphs.assign(d.begin() + header_size, d.begin() + header_size + glyph_bytes);
  if (!(flags & 0x01)) Fail(font.name + ": no Unicode table");
  std::size_t at = header_size + glyph_bytes;
  for (std::uint32_t glyph = 0; glyph < count; ++glyph) {
    std::string entry;
    while (at < d.size() && d[at] != 0xFF) entry += static_cast<char>(d[at++]);
    if (at >= d.size()) Fail(font.name + ": truncated Unicode table");
    ++at;  // the 0xFF
    const std::string_view singles = std::string_view(entry).substr(0, entry.find('\xFE'));
    for (std::size_t i = 0; i < singles.size();) {
      AddMapping(font, kv::text::DecodeUtf8(singles, i), static_cast<int>(glyph));
    }
  }
}

PsfFont LoadFont(const std::string& folder, const std::string& name) {
  PsfFont font;
  font.name = name;
  const std::vector<std::uint8_t> data = ReadGzip(folder + "/" + name);
  if (data.size() >= 2 && data[0] == 0x36 && data[1] == 0x04) {
    ParsePsf1(font, data);
  } else if (data.size() >= 4 && data[0] == 0x72 && data[1] == 0xB5 && data[2] == 0x4A &&
             data[3] == 0x86) {
    ParsePsf2(font, data);
  } else {
    Fail(name + ": not a PSF font");
  }
  if (font.width != 8) Fail(name + ": glyphs are not 8 pixels wide");
  return font;
}

std::string CodePointName(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// The console fonts file the pointers of code page 437 (► ◄) under the
// black triangles that show the same picture.
std::vector<char32_t> CandidatesOf(char32_t code_point) {
  switch (code_point) {
    case U'\u25BA':
      return {code_point, U'\u25B6'};
    case U'\u25C4':
      return {code_point, U'\u25C0'};
    default:
      return {code_point};
  }
}

// The 256 glyphs of one table, each byte's glyph from the first font that
// has it; blank for 0x00, 0x20 and the no-break space 0xFF.
std::vector<std::uint8_t> MakeTable(const std::vector<PsfFont>& fonts, int height) {
  std::vector<std::uint8_t> table(std::size_t(256) * height, 0);
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 0x00 || byte == 0x20 || byte == 0xFF) continue;
    const char32_t code_point = kv::text::Cp866GlyphUnicode(static_cast<std::uint8_t>(byte));
    const PsfFont* source = nullptr;
    int glyph = 0;
    for (const PsfFont& font : fonts) {
      for (const char32_t candidate : CandidatesOf(code_point)) {
        const auto found = font.glyph_of.find(candidate);
        if (found != font.glyph_of.end()) {
          source = &font;
          glyph = found->second;
          break;
        }
      }
      if (source) break;
    }
    if (!source) {
      std::string names;
      for (const PsfFont& font : fonts) names += (names.empty() ? "" : ", ") + font.name;
      char byte_text[8];
      std::snprintf(byte_text, sizeof byte_text, "0x%02X", byte);
      Fail("no glyph for " + CodePointName(code_point) + " (code page 866 byte " + byte_text +
           ") in " + names);
    }
    if (source->height != height)
      Fail(source->name + ": glyphs are not " + std::to_string(height) + " rows high");
    const std::size_t from = std::size_t(glyph) * source->bytes_per_glyph;
    for (int row = 0; row < height; ++row) table[byte * height + row] = source->glyphs[from + row];
  }
  return table;
}

void WriteTable(std::ostringstream& out, const char* name, const std::vector<std::uint8_t>& table) {
  out << "extern const std::uint8_t " << name << "[" << table.size() << "];\n";
  out << "const std::uint8_t " << name << "[" << table.size() << "] = {";
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    char text[8];
    std::snprintf(text, sizeof text, " 0x%02X,", table[i]);
    out << text;
  }
  out << "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: kv_make_character_rom FONT_FOLDER OUTPUT.cpp");
  const std::string folder = argv[1];
  const std::vector<PsfFont> fonts8 = {LoadFont(folder, "FullCyrSlav-VGA8.psf.gz")};
  // FullCyrSlav-VGA14 lacks a few box-drawing glyphs; Uni2-VGA14 has them.
  const std::vector<PsfFont> fonts14 = {LoadFont(folder, "FullCyrSlav-VGA14.psf.gz"),
                                        LoadFont(folder, "Uni2-VGA14.psf.gz")};
  const std::vector<PsfFont> fonts16 = {LoadFont(folder, "FullCyrSlav-VGA16.psf.gz")};

  std::ostringstream out;
  out << "// Generated by kv_make_character_rom from the console fonts in " << folder
      << ". Do not edit.\n\n#include <cstdint>\n\nnamespace kv::machine::rom {\n\n";
  WriteTable(out, "kGlyphs8", MakeTable(fonts8, 8));
  WriteTable(out, "kGlyphs14", MakeTable(fonts14, 14));
  WriteTable(out, "kGlyphs16", MakeTable(fonts16, 16));
  out << "}  // namespace kv::machine::rom\n";

  const std::string path = argv[2];
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) Fail("cannot write " + path);
  return 0;
}
