// write_glyph_tables DIRECTORY OUTPUT: renders every glyph of the module's
// five fonts from the X11 font directory and writes them as C++ tables, so
// that the tools start with their fonts ready instead of reading them.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "font.h"

namespace {

using vistrel::module::Character;
using vistrel::module::Font;
using vistrel::module::FontSet;
using vistrel::module::Glyph;

void write_glyph(std::ostream& out, const Glyph* glyph) {
  if (!glyph) {
    out << "    {},\n";
    return;
  }
  out << "    {" << glyph->width << ", " << glyph->height << ", " << glyph->ink_left << ", " << glyph->inked << ", {";
  for (const std::uint16_t row : glyph->rows) out << row << ',';
  out << "}},\n";
}

void write_font(std::ostream& out, const Font& font, std::size_t which) {
  out << "constexpr Glyph kAscii" << which << "[] = {\n";
  for (unsigned code = 0x20; code <= 0x7E; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    write_glyph(out, font.glyph({Character::Kind::Ascii, byte, 0, byte}));
  }
  out << "};\n";
  if (!font.wide()) return;
  out << "constexpr Glyph kWide" << which << "[] = {\n";
  for (unsigned first = 0xA1; first <= 0xFE; ++first)
    for (unsigned second = 0xA1; second <= 0xFE; ++second) {
      const std::vector<Character> pair =
          vistrel::module::split_text({static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)}, true);
      write_glyph(out, pair.size() == 1 && pair[0].kind == Character::Kind::Wide ? font.glyph(pair[0]) : nullptr);
    }
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 3) {
    std::cerr << "usage: write_glyph_tables FONT-DIRECTORY OUTPUT.cpp\n";
    return 2;
  }
  const FontSet fonts(argv[1]);
  const Font* in_order[FontSet::kFonts] = {&fonts.five_by_seven(), &fonts.six_by_twelve(), &fonts.eight_by_sixteen(),
                                           &fonts.twelve_dot(), &fonts.sixteen_dot()};
  std::ofstream out(argv[2]);
  out << "// Made by write_glyph_tables from the fonts in " << argv[1] << ".\n"
      << "#include \"module/glyph_tables.h\"\n\nnamespace vistrel::module {\n\nnamespace {\n\n";
  for (std::size_t i = 0; i < FontSet::kFonts; ++i) write_font(out, *in_order[i], i);
  out << "\n}  // namespace\n\nconst GlyphTable kBuiltInGlyphs[FontSet::kFonts] = {\n";
  for (std::size_t i = 0; i < FontSet::kFonts; ++i)
    out << "    {kAscii" << i << ", " << (in_order[i]->wide() ? "kWide" + std::to_string(i) : "nullptr") << "},\n";
  out << "};\n\n}  // namespace vistrel::module\n";
  out.close();
  if (!out) {
    std::cerr << "write_glyph_tables: " << argv[2] << ": cannot write the file\n";
    return 1;
  }
  return 0;
} catch (const std::exception& error) {
  std::cerr << "write_glyph_tables: " << error.what() << '\n';
  return 1;
}
