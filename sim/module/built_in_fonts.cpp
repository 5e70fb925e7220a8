/*
 * Makes the font set from the compiled-in tables on first use.
 */
#include "font.h"
#include "glyph_tables.h"

namespace vistrel::module {

const FontSet& FontSet::built_in() {
  static const FontSet fonts(kBuiltInGlyphs);
  return fonts;
}

}  // namespace vistrel::module
