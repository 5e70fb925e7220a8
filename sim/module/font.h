// The module's fonts, rendered from the bitmap fonts that Debian ships
// through FreeType. A font is a cell size and one face for ASCII, plus for
// the 12-dot and 16-dot fonts a second face for GB2312 characters, two cells
// wide.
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

// A glyph placed in its cell: dot (x, y) of the cell is lit when lit(x, y).
struct Glyph {
  int width = 0;     // the advance: cell width, or twice it for a wide character
  int height = 0;    // the cell height
  int ink_left = 0;  // the first lit column
  int inked = 0;     // columns up to the last lit one; 0 when nothing is lit
  std::vector<bool> dots;
  bool lit(int x, int y) const { return dots[static_cast<std::size_t>(y) * width + x]; }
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
  Font(std::string name, int cell_width, int cell_height, const Face& ascii, const Face* wide);

  const std::string& name() const { return name_; }
  int cell_width() const { return cell_width_; }
  int cell_height() const { return cell_height_; }
  bool wide() const { return wide_ != nullptr; }
  // The glyph of a character, or nullopt when it is no character of the font.
  std::optional<Glyph> glyph(const Character& character) const;
  // The replacement box drawn for a byte that is no character.
  Glyph box() const;

 private:
  std::string name_;
  int cell_width_;
  int cell_height_;
  const Face& ascii_;
  const Face* wide_;
  mutable std::map<std::uint32_t, std::optional<Glyph>> cache_;
};

// The five fonts, chosen by the text command code. Each is loaded, with its
// faces, when it is first asked for: a run loads only the fonts its texts use.
class FontSet {
 public:
  // Fonts from `directory` (the X11 misc font directory). Asking for a font
  // throws FontError naming a font file of it that is missing or unreadable.
  explicit FontSet(const std::string& directory = kDefaultDirectory);
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  static constexpr const char* kDefaultDirectory = "/usr/share/fonts/X11/misc";

  const Font& five_by_seven() const { return font(0); }
  const Font& six_by_twelve() const { return font(1); }
  const Font& eight_by_sixteen() const { return font(2); }
  const Font& twelve_dot() const { return font(3); }
  const Font& sixteen_dot() const { return font(4); }

 private:
  static constexpr std::size_t kFonts = 5;

  const Font& font(std::size_t which) const;
  const Face& face(const char* file) const;

  std::string directory_;
  FT_LibraryRec_* library_ = nullptr;
  mutable std::map<std::string, std::unique_ptr<Face>> faces_;  // by file name
  mutable std::array<std::unique_ptr<Font>, kFonts> fonts_;
};

}  // namespace vistrel::module
