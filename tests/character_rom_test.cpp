// SPDX-License-Identifier: Apache-2.0
#include "machine/character_rom.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp866.h"
#include "tests/support/machine_fixture.h"

namespace kv::machine {
namespace {

// Compares the built-in glyph tables of 8, 14 and 16 rows with the console fonts installed on the
// system, and runs the table generator on prepared font folders. ReadPsf1 unpacks and parses a
// font; the tests then look up a CP866 byte's glyph through the code point from Cp866GlyphUnicode.
// For the generator, a parsed font is written back as PSF2, gzipped into a temporary folder, and
// judged by the produced tables or the error text. The fonts must be installed and the generator
// built before these tests run.
const std::string kFonts = "/usr/share/consolefonts/";
const std::string kGenerator = std::string(KV_BUILD_DIR) + "/machine/kv_make_character_rom";

std::vector<std::uint8_t> Gunzip(const std::string& path) {
  std::vector<std::uint8_t> data;
  gzFile file = gzopen(path.c_str(), "rb");
  // A font that cannot be opened yields no bytes; ReadPsf1 turns that into a font of height 0.
  if (!file) return data;
  std::uint8_t buffer[4096];
  int count = 0;
  // gzread returns 0 at the end and -1 on an error, so either one ends the loop.
  while ((count = gzread(file, buffer, sizeof buffer)) > 0)
    data.insert(data.end(), buffer, buffer + count);
  gzclose(file);
  return data;
}

void Gzip(const std::string& path, const std::vector<std::uint8_t>& data) {
  gzFile file = gzopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  gzwrite(file, data.data(), static_cast<unsigned>(data.size()));
  gzclose(file);
}

// A PSF1 font as this test reads it: glyph rows and, per glyph, the code
// points its Unicode table names (sequences left out).
struct Psf1 {
  int height = 0;
  int count = 0;
  std::vector<std::uint8_t> glyphs;
  std::vector<std::vector<char16_t>> names;

  // Searches the glyphs in order and copies the rows of the first one that names c; with 8 rows,
  // glyph 3 is bytes 24 to 31. An empty result means the font has no such glyph.
  std::vector<std::uint8_t> GlyphOf(char32_t c) const {
    for (int g = 0; g < count; ++g) {
      for (const char16_t n : names[g]) {
        if (n == c) return {glyphs.begin() + g * height, glyphs.begin() + (g + 1) * height};
      }
    }
    return {};
  }
};

Psf1 ReadPsf1(const std::string& name) {
  const std::vector<std::uint8_t> d = Gunzip(kFonts + name);
  Psf1 font;
  if (d.size() < 4 || d[0] != 0x36 || d[1] != 0x04) return font;
  font.count = (d[2] & 1) ? 512 : 256;
  font.height = d[3];
  font.glyphs.assign(d.begin() + 4, d.begin() + 4 + font.count * font.height);
  // The Unicode table follows the 4 header bytes and the glyphs: with 256 glyphs of 16 rows it
  // starts at 4 + 4096 = 4100.
  std::size_t at = 4 + std::size_t(font.count) * font.height;
  font.names.resize(font.count);
  for (int g = 0; g < font.count && at + 1 < d.size(); ++g) {
    bool sequence = false;
    for (; at + 1 < d.size(); at += 2) {
      // Entries are little-endian: the bytes 0x16 0x04 give 0x0416, which is Ж.
      const char16_t v = static_cast<char16_t>(d[at] | d[at + 1] << 8);
      if (v == 0xFFFF) break;
      // 0xFFFE opens the sequences, which run up to the glyph's terminator, so nothing after it is
      // stored as a single code point.
      if (v == 0xFFFE) sequence = true;
      if (!sequence) font.names[g].push_back(v);
    }
    // The inner loop breaks while still standing on 0xFFFF; stepping over it puts the next glyph
    // at its own first entry.
    at += 2;
  }
  return font;
}

std::vector<std::uint8_t> TableGlyph(std::span<const std::uint8_t> table, int height, int byte) {
  return {table.begin() + byte * height, table.begin() + (byte + 1) * height};
}

bool Blank(std::span<const std::uint8_t> table, int height, int byte) {
  for (int r = 0; r < height; ++r) {
    if (table[byte * height + r]) return false;
  }
  return true;
}

TEST(CharacterRomTest, GlyphsAreTheFontsGlyphsForEachCp866Byte) {
  struct Case {
    int height;
    const char* font;
  };
  const Psf1 vga8 = ReadPsf1("FullCyrSlav-VGA8.psf.gz");
  const Psf1 vga14 = ReadPsf1("FullCyrSlav-VGA14.psf.gz");
  const Psf1 uni14 = ReadPsf1("Uni2-VGA14.psf.gz");
  const Psf1 vga16 = ReadPsf1("FullCyrSlav-VGA16.psf.gz");
  // An unreadable font has height 0, so these checks stop the test before its glyphs are compared.
  ASSERT_EQ(vga8.height, 8);
  ASSERT_EQ(vga14.height, 14);
  ASSERT_EQ(vga16.height, 16);
  // 'A', Ж, я, №, ░, ╬, ═, ▀ and the smile: each from its font's own entry.
  const std::uint8_t bytes[] = {0x41, 0x86, 0xEF, 0xFC, 0xB0, 0xCE, 0xCD, 0xDF, 0x01};
  for (const std::uint8_t b : bytes) {
    SCOPED_TRACE(int{b});
    const char32_t c = text::Cp866GlyphUnicode(b);
    EXPECT_EQ(TableGlyph(Glyphs8(), 8, b), vga8.GlyphOf(c));
    EXPECT_EQ(TableGlyph(Glyphs14(), 14, b), vga14.GlyphOf(c));
    EXPECT_EQ(TableGlyph(Glyphs16(), 16, b), vga16.GlyphOf(c));
  }
  // Box-drawing glyphs that FullCyrSlav-VGA14 lacks come from Uni2-VGA14.
  for (const std::uint8_t b : {0xB6, 0xB7, 0xD1, 0xD7}) {
    const char32_t c = text::Cp866GlyphUnicode(b);
    // Shows that the first font really lacks the glyph; otherwise the next comparison would say
    // nothing about the second font standing in.
    EXPECT_TRUE(vga14.GlyphOf(c).empty());
    EXPECT_EQ(TableGlyph(Glyphs14(), 14, b), uni14.GlyphOf(c)) << int{b};
  }
  // The pointer glyphs of 0x10 and 0x11 are the fonts' black triangles.
  EXPECT_EQ(TableGlyph(Glyphs16(), 16, 0x10), vga16.GlyphOf(U'\u25B6'));
  EXPECT_EQ(TableGlyph(Glyphs8(), 8, 0x11), vga8.GlyphOf(U'\u25C0'));
}

TEST(CharacterRomTest, CyrillicAndBoxGlyphsInAllTablesBlanksWhereBlank) {
  for (const int height : {8, 14, 16}) {
    SCOPED_TRACE(height);
    const auto table = GlyphsOfHeight(height);
    // Blank indexes the table without a bounds check, so the size must hold first: 256 glyphs of
    // 14 rows are 3584 bytes.
    ASSERT_EQ(table.size(), 256u * height);
    // Stops before 0xFF, which belongs to the three blank glyphs checked below.
    for (int b = 0x80; b < 0xFF; ++b) EXPECT_FALSE(Blank(table, height, b)) << b;
    for (int b = 1; b < 0x20; ++b) EXPECT_FALSE(Blank(table, height, b)) << b;
    for (const int b : {0x00, 0x20, 0xFF}) EXPECT_TRUE(Blank(table, height, b)) << b;
  }
  EXPECT_TRUE(GlyphsOfHeight(10).empty());
}

// Runs the generator on a font folder; its exit status, stderr kept.
int RunGenerator(const std::string& folder, const std::string& output, std::string& errors) {
  const std::string log = output + ".err";
  const std::string command =
      "'" + kGenerator + "' '" + folder + "' '" + output + "' 2>'" + log + "'";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  errors.assign(std::istreambuf_iterator<char>(in), {});
  // std::system returns a wait status, not an exit code. A generator ended by a signal is reported
  // as -1, so it never counts as success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadTables(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The folder names differ between runs, so the first line cannot be compared. A file without a
  // line break makes substr throw, which fails the test.
  return text.substr(text.find('\n'));  // without the line naming the folder
}

void CopyFont(const std::string& folder, const std::string& name) {
  std::filesystem::copy_file(kFonts + name, folder + "/" + name);
}

// The 8 × 8 font rewritten as PSF2: the same glyphs and Unicode table.
std::vector<std::uint8_t> AsPsf2(const Psf1& font) {
  std::vector<std::uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put32(0);
  // The header size: 4 magic bytes and seven 32-bit fields make 32 bytes.
  put32(32);
  // This flag announces the Unicode table that follows the glyphs.
  put32(1);
  put32(static_cast<std::uint32_t>(font.count));
  put32(static_cast<std::uint32_t>(font.height));
  // Bytes per glyph, equal to the height because a row 8 pixels wide takes one byte.
  put32(static_cast<std::uint32_t>(font.height));
  put32(8);
  out.insert(out.end(), font.glyphs.begin(), font.glyphs.end());
  for (int g = 0; g < font.count; ++g) {
    std::string utf8;
    for (const char16_t c : font.names[g]) text::AppendUtf8(utf8, c);
    out.insert(out.end(), utf8.begin(), utf8.end());
    // 0xFF ends a glyph's names; it cannot occur inside UTF-8 text.
    out.push_back(0xFF);
  }
  return out;
}

TEST(CharacterRomTest, GeneratorReadsPsf2AndNamesAMissingGlyph) {
  const std::string reference = testing::MakeTempFolder();
  const std::string psf2 = testing::MakeTempFolder();
  const std::string damaged = testing::MakeTempFolder();
  for (const std::string& folder : {reference, psf2, damaged}) {
    CopyFont(folder, "FullCyrSlav-VGA14.psf.gz");
    CopyFont(folder, "Uni2-VGA14.psf.gz");
    CopyFont(folder, "FullCyrSlav-VGA16.psf.gz");
  }
  CopyFont(reference, "FullCyrSlav-VGA8.psf.gz");
  Psf1 vga8 = ReadPsf1("FullCyrSlav-VGA8.psf.gz");
  Gzip(psf2 + "/FullCyrSlav-VGA8.psf.gz", AsPsf2(vga8));

  std::string errors;
  ASSERT_EQ(RunGenerator(reference, reference + "/rom.cpp", errors), 0) << errors;
  ASSERT_EQ(RunGenerator(psf2, psf2 + "/rom.cpp", errors), 0) << errors;
  // Both folders hold the same glyphs and names, so the font format must leave no trace in the
  // tables.
  EXPECT_EQ(ReadTables(psf2 + "/rom.cpp"), ReadTables(reference + "/rom.cpp"));

  // Ж taken out of the Unicode table: the generator refuses.
  for (auto& names : vga8.names) std::erase(names, u'Ж');
  Gzip(damaged + "/FullCyrSlav-VGA8.psf.gz", AsPsf2(vga8));
  EXPECT_NE(RunGenerator(damaged, damaged + "/rom.cpp", errors), 0);
  EXPECT_NE(errors.find("FullCyrSlav-VGA8.psf.gz"), std::string::npos) << errors;
  EXPECT_NE(errors.find("U+0416"), std::string::npos) << errors;

  // A truncated font is refused, not read past its end.
  std::vector<std::uint8_t> truncated = AsPsf2(vga8);
  // 100 bytes leave the 32-byte header and 68 bytes of glyphs, which is eight and a half glyphs of
  // 8 rows.
  truncated.resize(100);
  Gzip(damaged + "/FullCyrSlav-VGA8.psf.gz", truncated);
  EXPECT_NE(RunGenerator(damaged, damaged + "/rom.cpp", errors), 0);
  EXPECT_NE(errors.find("truncated"), std::string::npos) << errors;

  for (const std::string& folder : {reference, psf2, damaged}) std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kv::machine
