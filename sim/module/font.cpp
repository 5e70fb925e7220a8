/*
 * Turns characters into one-bit glyphs, either by rendering bitmap font files through FreeType or
 * by indexing tables rendered beforehand. A set made from a directory creates its fonts and faces
 * on demand; a font made from faces asks a face for a glyph once and caches the answer. The set
 * owns the faces and fonts hold plain pointers to them, so a font must not be used after its set
 * is gone. These caches fill inside const methods without a lock, so a directory set belongs to
 * one thread at a time.
 */
#include "font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <zlib.h>

#include <algorithm>
#include <iterator>

namespace vistrel::module {

namespace {

// A gzip-compressed font file, inflated whole: FreeType reads a face at
// random, and from a compressed stream each step back would inflate it again
// from the start. Empty when the file is not compressed (FreeType maps a plain
// file itself) or cannot be read.
std::vector<unsigned char> inflated(const std::string& path) {
  std::vector<unsigned char> bytes;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return bytes;
  if (gzdirect(file) == 0) {
    unsigned char chunk[64 * 1024];
    for (int got; (got = gzread(file, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    // When reading stopped before the end of the file, the partial bytes are dropped, and the
    // caller then opens the path as if it were uncompressed.
    if (gzeof(file) == 0) bytes.clear();
  }
  gzclose(file);
  return bytes;
}

}  // namespace

// FreeType does not copy the memory it is given, so inflated_ must stay unchanged until
// FT_Done_Face. The destructor body runs before the members are destroyed, which keeps that order.
Face::Face(FT_Library library, const std::string& path) : path_(path), inflated_(inflated(path)) {
  const FT_Error error =
      inflated_.empty()
          ? FT_New_Face(library, path.c_str(), 0, &face_)
          : FT_New_Memory_Face(library, inflated_.data(), static_cast<FT_Long>(inflated_.size()), 0, &face_);
  if (error != 0) face_ = nullptr;
  if (!face_ || face_->num_fixed_sizes < 1 || FT_Select_Size(face_, 0) != 0) {
    // A constructor that throws never reaches its destructor, so the face is released here.
    if (face_) FT_Done_Face(face_);
    throw FontError(path + ": cannot load the bitmap font");
  }
  unicode_ = face_->charmap && face_->charmap->encoding == FT_ENCODING_UNICODE;
  // a face without a Unicode map is used by its own codes
  if (!face_->charmap && face_->num_charmaps > 0) FT_Set_Charmap(face_, face_->charmaps[0]);
  // FreeType gives metrics in 64ths of a pixel, with the descender negative below the baseline. An
  // ascender of 640 and a descender of -128 give an ascent of 10 and a line height of 12.
  ascent_ = static_cast<int>(face_->size->metrics.ascender >> 6);
  line_height_ = static_cast<int>((face_->size->metrics.ascender - face_->size->metrics.descender) >> 6);
}

Face::~Face() {
  if (face_) FT_Done_Face(face_);
}

std::optional<Glyph> Face::glyph(std::uint32_t code, int width, int height) const {
  const FT_UInt index = FT_Get_Char_Index(face_, code);
  // Index 0 is FreeType's answer for a code the face lacks, so it counts as no glyph rather than
  // as a drawn placeholder.
  if (index == 0 || FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return std::nullopt;
  const FT_Bitmap& bitmap = face_->glyph->bitmap;
  if (bitmap.rows > 0 && (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.pitch <= 0)) return std::nullopt;

  Glyph glyph;
  glyph.width = std::min(width, Glyph::kMaxWidth);
  glyph.height = std::min(height, Glyph::kMaxHeight);
  glyph.ink_left = glyph.width;
  // With a cell 16 high, a line height of 12 and an ascent of 10, the baseline is (16 - 12) / 2 +
  // 10 = 12, so a glyph whose bitmap_top is 10 starts in row 2.
  const int baseline = (glyph.height - line_height_) / 2 + ascent_;
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    for (unsigned column = 0; column < bitmap.width; ++column) {
      // FreeType packs the leftmost dot into the highest bit, while a Glyph keeps column x in bit
      // x. Column 10 is therefore read from byte 1, bit 5.
      const unsigned char byte = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column / 8];
      if (!((byte >> (7 - column % 8)) & 1)) continue;
      const int x = face_->glyph->bitmap_left + static_cast<int>(column);
      const int y = baseline - face_->glyph->bitmap_top + static_cast<int>(row);
      // Dots outside the cell are cut off; this also keeps the row index and the shift below
      // within range.
      if (x < 0 || x >= glyph.width || y < 0 || y >= glyph.height) continue;
      glyph.rows[static_cast<std::size_t>(y)] |= static_cast<std::uint16_t>(1u << x);
      glyph.ink_left = std::min(glyph.ink_left, x);
      glyph.inked = std::max(glyph.inked, x + 1);
    }
  }
  // A blank glyph such as a space still had ink_left at the cell width, its starting value for the
  // minimum.
  if (glyph.inked == 0) glyph.ink_left = 0;
  return glyph;
}

namespace {

// An outline one dot inside the cell's right and bottom edges.
Glyph box_of(int cell_width, int cell_height) {
  Glyph box;
  box.width = std::min(cell_width, Glyph::kMaxWidth);
  box.height = std::min(cell_height, Glyph::kMaxHeight);
  box.inked = box.width - 1;
  // For a 6 x 12 cell, across is 31 (columns 0 to 4) and sides is 17 (columns 0 and 4). Row 10
  // closes the box, leaving column 5 and row 11 blank as the gap to the neighbours.
  const auto across = static_cast<std::uint16_t>((1u << (box.width - 1)) - 1);
  const auto sides = static_cast<std::uint16_t>(1u | 1u << (box.width - 2));
  for (int y = 0; y < box.height - 1; ++y)
    box.rows[static_cast<std::size_t>(y)] = y == 0 || y == box.height - 2 ? across : sides;
  return box;
}

constexpr std::uint8_t kFirstAscii = 0x20, kLastAscii = 0x7E;
constexpr std::uint8_t kFirstGb = 0xA1, kLastGb = 0xFE;
constexpr unsigned kGbSpan = kLastGb - kFirstGb + 1;

}  // namespace

Font::Font(std::string name, int cell_width, int cell_height, const Face& ascii, const Face* wide)
    : name_(std::move(name)),
      cell_width_(cell_width),
      cell_height_(cell_height),
      ascii_(&ascii),
      wide_(wide),
      box_(box_of(cell_width, cell_height)) {}

Font::Font(std::string name, int cell_width, int cell_height, const GlyphTable& table)
    : name_(std::move(name)),
      cell_width_(cell_width),
      cell_height_(cell_height),
      table_(&table),
      box_(box_of(cell_width, cell_height)) {}

// Null means the caller should draw the box instead. For the pair 0xB0 0xA1 the table index is 15
// * 94 + 0 = 1410; an entry of width 0 counts as missing.
const Glyph* Font::glyph(const Character& character) const {
  const bool is_wide = character.kind == Character::Kind::Wide;
  if (!is_wide && character.kind != Character::Kind::Ascii) return nullptr;
  if (is_wide && !wide()) return nullptr;
  if (!table_) return rendered(character);
  const Glyph* found = nullptr;
  if (!is_wide && character.first >= kFirstAscii && character.first <= kLastAscii)
    found = &table_->ascii[character.first - kFirstAscii];
  else if (is_wide && character.first >= kFirstGb && character.second >= kFirstGb)
    found =
        &table_->wide[static_cast<std::size_t>(character.first - kFirstGb) * kGbSpan + (character.second - kFirstGb)];
  return found && found->width > 0 ? found : nullptr;
}

const Glyph* Font::rendered(const Character& character) const {
  const bool is_wide = character.kind == Character::Kind::Wide;
  const Face& face = is_wide ? *wide_ : *ascii_;
  // For a face without a Unicode map the high bits of the pair are stripped: 0xB0 0xA1 becomes
  // 0x3021.
  const std::uint32_t code =
      face.unicode() ? static_cast<std::uint32_t>(character.unicode)
                     : static_cast<std::uint32_t>((character.first & 0x7F) << 8 | (character.second & 0x7F));
  // The top bit separates wide from ASCII entries, which come from different faces and cell
  // widths. Missing glyphs are cached too, as empty optionals, and map nodes do not move, so
  // returned pointers survive later insertions.
  const std::uint32_t key = (is_wide ? 0x8000'0000u : 0u) | code;
  auto cached = cache_.find(key);
  if (cached == cache_.end())
    cached = cache_.emplace(key, face.glyph(code, is_wide ? 2 * cell_width_ : cell_width_, cell_height_)).first;
  return cached->second ? &*cached->second : nullptr;
}

namespace {

struct FontFiles {
  const char* name;
  int cell_width;
  int cell_height;
  const char* ascii;
  const char* wide;  // GB2312, or null
};

// In the order of FontSet's accessors.
constexpr FontFiles kFontFiles[] = {
    {"5x7", 5, 7, "5x7.pcf.gz", nullptr},
    {"6x12", 6, 12, "6x12.pcf.gz", nullptr},
    {"8x16", 8, 16, "8x16.pcf.gz", nullptr},
    {"12-dot", 6, 12, "6x12.pcf.gz", "wenquanyi_9pt.pcf"},
    {"16-dot", 8, 16, "8x16.pcf.gz", "guob16.pcf.gz"},
};

}  // namespace

FontSet::FontSet(const std::string& directory) : directory_(directory) {
  if (FT_Init_FreeType(&library_) != 0) throw FontError("FreeType: cannot start the font engine");
}

// Every font at once: they cost nothing to make, and a set made whole is
// only ever read, from any thread.
FontSet::FontSet(const GlyphTable* tables) : tables_(tables) {
  for (std::size_t i = 0; i < kFonts; ++i) font(i);
}

FontSet::~FontSet() {
  // The fonts still point at these faces, but from here on they are only destroyed, which does not
  // touch a face.
  faces_.clear();  // before the library they belong to
  if (library_) FT_Done_FreeType(library_);
}

std::vector<std::string> FontSet::files(const std::string& directory) {
  std::vector<std::string> paths;
  for (const FontFiles& files : kFontFiles)
    for (const char* file : {files.ascii, files.wide}) {
      if (!file) continue;
      const std::string path = directory + "/" + file;
      // The 12-dot and 16-dot fonts share their ASCII files with the 6x12 and 8x16 fonts, so each
      // path is listed once.
      if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
  return paths;
}

const Face& FontSet::face(const char* file) const {
  // The lookup inserts an empty pointer first. If the face cannot be loaded it stays empty, and
  // the next request tries and throws again.
  std::unique_ptr<Face>& face = faces_[file];
  if (!face) face = std::make_unique<Face>(library_, directory_ + "/" + file);
  return *face;
}

const Font& FontSet::font(std::size_t which) const {
  static_assert(std::size(kFontFiles) == kFonts);
  // An index beyond the array throws std::out_of_range. The entry is set only once the font is
  // complete, so a failed load can be repeated.
  std::unique_ptr<Font>& font = fonts_.at(which);
  if (!font) {
    const FontFiles& files = kFontFiles[which];
    if (tables_) {
      font = std::make_unique<Font>(files.name, files.cell_width, files.cell_height, tables_[which]);
    } else {
      const Face& ascii = face(files.ascii);
      const Face* wide = files.wide ? &face(files.wide) : nullptr;
      font = std::make_unique<Font>(files.name, files.cell_width, files.cell_height, ascii, wide);
    }
  }
  return *font;
}

}  // namespace vistrel::module
