// The glyph tables of the five fonts, made by write_glyph_tables when the
// tools are built, in the order of FontSet's accessors.
#pragma once

#include "font.h"

namespace vistrel::module {

extern const GlyphTable kBuiltInGlyphs[FontSet::kFonts];

}  // namespace vistrel::module
