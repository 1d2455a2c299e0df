// Build-time tool: a PSF console font with a Unicode table (gzip-compressed
// or not) to a C++ table of 256 glyphs of 8 x 16 in code page 437 order,
// each code mapped to its glyph through our CP437 table.
//   psf_font FONT.psf.gz OUT.cpp
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/cp437.h"

namespace {

constexpr int kGlyphBytes = 16;

int Fail(const std::string& message) {
  std::fprintf(stderr, "psf_font: %s\n", message.c_str());
  return 1;
}

bool ReadGzip(const char* path, std::vector<std::uint8_t>& out) {
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return false;
  std::uint8_t chunk[8192];
  int n;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + n);
  const bool ok = n == 0;
  gzclose(file);
  return ok;
}

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// Decodes one UTF-8 sequence of a PSF2 table at b[at]; moves at past it.
char32_t NextUtf8(const std::vector<std::uint8_t>& b, std::size_t& at) {
  const std::uint8_t lead = b[at++];
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t u = more == 3 ? lead & 7 : more == 2 ? lead & 15 : more == 1 ? lead & 31 : lead;
  while (more-- > 0 && at < b.size()) u = (u << 6) | (b[at++] & 0x3F);
  return u;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: psf_font FONT.psf[.gz] OUT.cpp");
  std::vector<std::uint8_t> b;
  if (!ReadGzip(argv[1], b)) return Fail(std::string("cannot read ") + argv[1]);

  // Unicode code point to glyph index; only single code points (no sequences)
  // name a glyph of their own.
  std::map<char32_t, std::size_t> glyph_of;
  std::size_t glyphs_at = 0;
  std::size_t glyph_count = 0;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {  // PSF1
    const bool has_table = (b[2] & 0x02) || (b[2] & 0x04);
    const std::size_t count = (b[2] & 0x01) ? 512 : 256;
    if (b[3] != kGlyphBytes || !has_table) return Fail("not an 8 x 16 PSF1 font with a table");
    glyphs_at = 4;
    glyph_count = count;
    std::size_t at = glyphs_at + count * kGlyphBytes;
    for (std::size_t glyph = 0; glyph < count && at + 1 < b.size(); ++glyph) {
      bool in_sequence = false;
      for (std::uint32_t u; at + 1 < b.size() && (u = Le(b, at, 2)) != 0xFFFF;) {
        at += 2;
        if (u == 0xFFFE) in_sequence = true;
        else if (!in_sequence) glyph_of.emplace(u, glyph);
      }
      at += 2;
    }
  } else if (b.size() >= 32 && Le(b, 0, 4) == 0x864AB572) {  // PSF2
    const std::uint32_t header = Le(b, 8, 4), flags = Le(b, 12, 4), count = Le(b, 16, 4);
    const std::uint32_t size = Le(b, 20, 4), height = Le(b, 24, 4), width = Le(b, 28, 4);
    if (size != kGlyphBytes || height != 16 || width != 8 || !(flags & 1))
      return Fail("not an 8 x 16 PSF2 font with a table");
    glyphs_at = header;
    glyph_count = count;
    std::size_t at = header + std::size_t{count} * size;
    for (std::size_t glyph = 0; glyph < count && at < b.size(); ++glyph) {
      bool in_sequence = false;
      while (at < b.size() && b[at] != 0xFF) {
        if (b[at] == 0xFE) {
          in_sequence = true;
          ++at;
          continue;
        }
        const char32_t u = NextUtf8(b, at);
        if (!in_sequence) glyph_of.emplace(u, glyph);
      }
      ++at;
    }
  } else {
    return Fail(std::string(argv[1]) + " is not a PSF font");
  }

  if (b.size() < glyphs_at + glyph_count * kGlyphBytes) return Fail("the font is cut short");

  std::string out =
      "// Generated from a PSF console font by tools/psf_font.cpp; do not edit.\n"
      "#include \"emulator/vga.h\"\n\nnamespace mivo {\n\n"
      "const std::uint8_t kVgaFont[256][kCellHeight] = {\n";
  for (int code = 0; code < 256; ++code) {
    const char32_t u = mivo::Cp437ToUnicode(static_cast<std::uint8_t>(code));
    const auto found = glyph_of.find(u);
    if (found == glyph_of.end()) {
      char hex[64];
      std::snprintf(hex, sizeof hex, "no glyph for code %02X (U+%04X)", code,
                    static_cast<unsigned>(u));
      return Fail(hex);
    }
    out += "    {";
    for (int row = 0; row < kGlyphBytes; ++row) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X,", b[glyphs_at + found->second * kGlyphBytes + row]);
      out += byte;
    }
    char comment[32];
    std::snprintf(comment, sizeof comment, "},  // %02X\n", code);
    out += comment;
  }
  out += "};\n\n}  // namespace mivo\n";

  std::ofstream file(argv[2], std::ios::binary);
  file << out;
  return file.good() ? 0 : Fail(std::string("cannot write ") + argv[2]);
}
