// The module's fonts, from the bitmap fonts that Debian ships. A font is a
// cell size and one face for ASCII, plus for the 12-dot and 16-dot fonts a
// second face for GB2312 characters, two cells wide. The build renders every
// glyph of the five fonts through FreeType into tables the tools carry; a
// font directory given at run time is rendered the same way, glyph by glyph.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "text.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace vistrel::module {

class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A glyph placed in its cell: dot (x, y) of the cell is lit when lit(x, y),
// bit x of row y. A width of 0 marks no glyph in a table.
struct Glyph {
  static constexpr int kMaxWidth = 16;  // a wide character of the 16-dot font
  static constexpr int kMaxHeight = 16;

  int width = 0;     // the advance: cell width, or twice it for a wide character
  int height = 0;    // the cell height
  int ink_left = 0;  // the first lit column
  int inked = 0;     // columns up to the last lit one; 0 when nothing is lit
  std::array<std::uint16_t, kMaxHeight> rows{};
  bool lit(int x, int y) const { return (rows[static_cast<std::size_t>(y)] >> x) & 1u; }
  bool operator==(const Glyph&) const = default;
};

// A font's glyphs rendered at build time: `ascii` by code from 0x20 to 0x7E;
// `wide`, for a font with GB2312 characters, by (first - 0xA1) * 94 +
// (second - 0xA1) of the pair, width 0 where the pair is no character.
struct GlyphTable {
  const Glyph* ascii;
  const Glyph* wide;  // null for an ASCII-only font
};

// One bitmap face, by its own character codes: Unicode for the misc-fixed and
// WenQuanYi fonts, GB2312 row and cell (the EUC bytes less 0x80 each) for
// the GB2312 song font.
class Face {
 public:
  Face(FT_LibraryRec_* library, const std::string& path);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  bool unicode() const { return unicode_; }
  // The glyph for `code` in a cell of `width` x `height`, centred vertically
  // when the face's own line is taller or shorter than the cell.
  std::optional<Glyph> glyph(std::uint32_t code, int width, int height) const;

 private:
  FT_FaceRec_* face_ = nullptr;
  std::string path_;
  std::vector<unsigned char> inflated_;  // a compressed face's bytes, read by FreeType from here
  bool unicode_ = false;
  int ascent_ = 0;
  int line_height_ = 0;
};

class Font {
 public:
  // Glyphs rendered from the faces as characters first need them.
  Font(std::string name, int cell_width, int cell_height, const Face& ascii, const Face* wide);
  // Glyphs from a table made at build time.
  Font(std::string name, int cell_width, int cell_height, const GlyphTable& table);

  const std::string& name() const { return name_; }
  int cell_width() const { return cell_width_; }
  int cell_height() const { return cell_height_; }
  bool wide() const { return table_ ? table_->wide != nullptr : wide_ != nullptr; }
  // The glyph of a character, or null when it is no character of the font.
  const Glyph* glyph(const Character& character) const;
  // The replacement box drawn for a byte that is no character.
  const Glyph& box() const { return box_; }

 private:
  const Glyph* rendered(const Character& character) const;

  std::string name_;
  int cell_width_;
  int cell_height_;
  const Face* ascii_ = nullptr;
  const Face* wide_ = nullptr;
  const GlyphTable* table_ = nullptr;
  Glyph box_;
  mutable std::map<std::uint32_t, std::optional<Glyph>> cache_;
};

// The five fonts, chosen by the text command code.
class FontSet {
 public:
  // Fonts from `directory` (an X11 misc font directory), each loaded with its
  // faces when it is first asked for: a run loads only the fonts its texts
  // use. Asking for a font throws FontError naming a font file of it that is
  // missing or unreadable.
  explicit FontSet(const std::string& directory);
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  // The fonts of kDefaultDirectory as the build rendered them.
  static const FontSet& built_in();
  // The font files a set from `directory` may read.
  static std::vector<std::string> files(const std::string& directory);

  static constexpr const char* kDefaultDirectory = "/usr/share/fonts/X11/misc";
  static constexpr std::size_t kFonts = 5;

  const Font& five_by_seven() const { return font(0); }
  const Font& six_by_twelve() const { return font(1); }
  const Font& eight_by_sixteen() const { return font(2); }
  const Font& twelve_dot() const { return font(3); }
  const Font& sixteen_dot() const { return font(4); }

 private:
  explicit FontSet(const GlyphTable* tables);

  const Font& font(std::size_t which) const;
  const Face& face(const char* file) const;

  std::string directory_;
  const GlyphTable* tables_ = nullptr;  // kFonts of them, or null for fonts from directory_
  FT_LibraryRec_* library_ = nullptr;
  mutable std::map<std::string, std::unique_ptr<Face>> faces_;  // by file name
  mutable std::array<std::unique_ptr<Font>, kFonts> fonts_;
};

}  // namespace vistrel::module
