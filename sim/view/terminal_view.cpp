#include "terminal_view.h"

#include <array>

namespace vistrel::view {

namespace {

// A form's block of dots per character, and the character for each set of
// lit dots in it: bit (row * width + column) of the index is the dot's.
struct Cells {
  int width;
  int height;
  std::string (*glyph)(unsigned lit);
};

std::string half_block(unsigned lit) {
  static const std::array<const char*, 4> kGlyphs = {" ", "\u2580", "\u2584", "\u2588"};  // -, upper, lower, both
  return kGlyphs[lit];
}

std::string quadrant(unsigned lit) {
  // bits: upper left, upper right, lower left, lower right
  static const std::array<const char*, 16> kGlyphs = {
      " ",      "\u2598", "\u259D", "\u2580", "\u2596", "\u258C", "\u259E", "\u259B",
      "\u2597", "\u259A", "\u2590", "\u259C", "\u2584", "\u2599", "\u259F", "\u2588"};
  return kGlyphs[lit];
}

// Braille numbers its eight dots down the left column (1, 2, 3, then 7) and
// down the right (4, 5, 6, then 8); dot n is bit n - 1 above U+2800.
std::string braille(unsigned lit) {
  static const std::array<unsigned, 8> kDotBit = {0, 3, 1, 4, 2, 5, 6, 7};  // by row * 2 + column
  unsigned offset = 0;
  for (unsigned dot = 0; dot < 8; ++dot)
    if (lit & (1u << dot)) offset |= 1u << kDotBit[dot];
  const unsigned code = 0x2800 + offset;  // three bytes of UTF-8
  return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
          static_cast<char>(0x80 | (code & 0x3F))};
}

Cells cells_of(PictureForm form) {
  switch (form) {
    case PictureForm::HalfBlock:
      return {1, 2, half_block};
    case PictureForm::Quadrant:
      return {2, 2, quadrant};
    case PictureForm::Braille:
      return {2, 4, braille};
  }
  return {1, 2, half_block};
}

// From the most legible to the densest.
constexpr std::array<PictureForm, 3> kForms = {PictureForm::HalfBlock, PictureForm::Quadrant, PictureForm::Braille};

}  // namespace

PictureSize picture_size(PictureForm form) {
  const Cells cells = cells_of(form);
  return {module::Panel::kWidth / cells.width + 2, module::Panel::kHeight / cells.height + 2};
}

std::optional<PictureForm> fitting_form(int columns, std::optional<int> lines) {
  for (PictureForm form : kForms) {
    const PictureSize size = picture_size(form);
    if (size.columns <= columns && (!lines || size.lines <= *lines)) return form;
  }
  return std::nullopt;
}

std::string terminal_picture(const module::Panel& panel, PictureForm form) {
  const Cells cells = cells_of(form);
  std::string horizontal;
  for (int x = 0; x < module::Panel::kWidth; x += cells.width) horizontal += "\u2500";
  std::string picture = "\u250C" + horizontal + "\u2510\n";
  for (int y = 0; y < module::Panel::kHeight; y += cells.height) {
    picture += "\u2502";
    for (int x = 0; x < module::Panel::kWidth; x += cells.width) {
      unsigned lit = 0;
      for (int row = 0; row < cells.height; ++row)
        for (int column = 0; column < cells.width; ++column)
          if (panel.dot(x + column, y + row)) lit |= 1u << (row * cells.width + column);
      picture += cells.glyph(lit);
    }
    picture += "\u2502\n";
  }
  return picture + "\u2514" + horizontal + "\u2518\n";
}

std::string picture_does_not_fit(int columns, std::optional<int> lines) {
  const PictureSize densest = picture_size(kForms.back());
  std::string room = std::to_string(columns) + " columns";
  if (lines) room += " and " + std::to_string(*lines) + " lines";
  return "(the screen is not drawn: it needs " + std::to_string(densest.columns) + " columns" +
         (lines ? " and " + std::to_string(densest.lines) + " lines" : std::string()) + ", the terminal has " + room +
         "; --picture braille draws it anyway, --png FILE writes it)\n";
}

}  // namespace vistrel::view
